/*
 * Builds file-error messages from a file name and an errno value.
 */
#include "dustpub/pub_errors.h"

#include <cstring>

// std::strerror turns the error number into the reason after "FILE: ".
EPubFileError::EPubFileError(const std::string& file, int error)
    : EPubFailure(file + ": " + std::strerror(error)) {}
