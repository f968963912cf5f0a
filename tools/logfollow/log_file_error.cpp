/*
 * Builds the message "FILE: reason" from the path and strerror's text.
 */
#include "logfollow/log_file_error.h"

#include <cstring>

ELogFileError::ELogFileError(const std::string& file, int error)
    : std::runtime_error(file + ": " + std::strerror(error)), Path(file), Errno(error) {}
