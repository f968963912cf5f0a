#pragma once

// WHO global air quality guidelines 2021, in ug/m3: 24-hour mean levels, and annual mean levels
// (the fair comparison for a year of rows).
constexpr int WhoPm25Daily = 15;
constexpr int WhoPm10Daily = 45;
constexpr int WhoPm25Annual = 5;
constexpr int WhoPm10Annual = 15;
