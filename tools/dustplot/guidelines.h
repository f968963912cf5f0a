#pragma once

// WHO global air quality guidelines 2021, in ug/m3.
constexpr int WhoPm25Daily = 15;  // 24-hour mean
constexpr int WhoPm10Daily = 45;
constexpr int WhoPm25Annual = 5;  // annual mean
constexpr int WhoPm10Annual = 15;
