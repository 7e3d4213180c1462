#pragma once
// Whole-file reading and writing with error texts in the form
// "op path: reason" (e.g. "open vesk.yaml: no such file or directory").
// A missing file gives an error of kind NotFound.

#include <string>

#include "base/error.h"

namespace vesk {

Result<std::string> readFile(const std::string& path);

// The error of a failed system call on path, from errno.
Error systemError(const std::string& op, const std::string& path, int err);

// Whether anything (a file, folder, link) exists at path.
bool pathExists(const std::string& path);

// Creates the file exclusively (failing if anything exists there) with the
// given permission bits and writes the bytes.
Status createFileExclusive(const std::string& path, const std::string& bytes, int mode);

// Writes the bytes to a temporary file beside path, with the given
// permission bits, and renames it into place; on any failure the old
// file stays as it was.
Status replaceFileAtomic(const std::string& path, const std::string& bytes, int mode);

// Creates the folder and its missing parents with the given bits.
Status makeDirs(const std::string& path, int mode);

}  // namespace vesk
