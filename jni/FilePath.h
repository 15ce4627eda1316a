// File names that Java hands over.
#pragma once

#include <jni.h>

#include <optional>
#include <string>

// The file name as standard UTF-8, the bytes under which Java's own File and
// Path name it (the VM's modified UTF-8 differs for NUL and for characters
// outside the BMP); a lone surrogate becomes '?', as String.getBytes does.
// Names longer than any path (PATH_MAX characters; 32,767 on Windows) are
// cut there: they cannot name a file anyway. Empty, with the VM's exception pending, when the string
// cannot be read.
std::optional<std::string> utf8PathOf(JNIEnv* env, jstring path);

// Whether the name can name a file: a NUL in it would end the name early,
// and open() would make a file that Java cannot name.
bool namesAFile(const std::string& path);
