#pragma once

// Whether a code address lies inside the program's own image (dustlog.exe),
// not in a system DLL: the error report prints offsets into the program
// only, since addr2line resolves nothing else against it. Windows only; reads
// the loaded image's headers, so it is safe in a fault handler.
bool InProgramImage(const void* address);
