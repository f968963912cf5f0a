#include "dustpub/pub_errors.h"

#include <cstring>

EFileError::EFileError(const std::string& file, int error)
    : EPubFailure(file + ": " + std::strerror(error)) {}
