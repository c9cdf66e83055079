// Text for Windows: UTF-8 and UTF-16, and Windows' error codes in words.
#ifndef KPX_KPX_FILES_TEXT_H
#define KPX_KPX_FILES_TEXT_H

#include <string>

// UTF-8 and UTF-16; unpaired surrogates and invalid bytes become U+FFFD.
std::wstring WideText(const std::string& utf8);
std::string Utf8Text(const std::wstring& wide);
// A Windows error code in words, as FormatMessage gives it, without its final full stop.
std::string WindowsErrorText(unsigned long code);

#endif
