/*
 * Builds each failure's one-line message from the names and reason given, as "FILE: reason"; the
 * int form takes its reason from std::strerror for an errno value.
 */
#include "dustplot/plot_errors.h"

#include <cstring>

EFileError::EFileError(const std::string& file, int error)
    : EPlotFailure(file + ": " + std::strerror(error)) {}

EFileError::EFileError(const std::string& file, const std::string& reason)
    : EPlotFailure(file + ": " + reason) {}

EOutputIsInput::EOutputIsInput(const std::string& output, const std::string& input)
    : EPlotFailure(output + ": is the input " + input + "; not overwritten") {}

EOutputsCollide::EOutputsCollide(const std::string& chart, const std::string& csv)
    : EPlotFailure(chart + ": is also the CSV's file " + csv + "; nothing written") {}
