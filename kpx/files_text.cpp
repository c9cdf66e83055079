/*
 * Converts text by calling Windows twice, first for the length and then for the characters, and
 * words error codes through the same UTF-8 conversion.
 */
#include "kpx/files_text.h"

#include <windows.h>

std::wstring WideText(const std::string& utf8) {
  // Windows reports a length of 0 as an error, so empty text is answered here.
  if (utf8.empty()) return std::wstring();
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring wide(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), &wide[0], n);
  return wide;
}

std::string Utf8Text(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), &text[0], n, nullptr, nullptr);
  return text;
}

std::string WindowsErrorText(unsigned long code) {
  wchar_t* text = nullptr;
  // Windows allocates this buffer, hence the LocalFree below. Inserts are ignored because no
  // arguments are passed for a message's placeholders.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string words = n != 0 && text != nullptr ? Utf8Text(std::wstring(text, n)) : std::string();
  if (text != nullptr) LocalFree(text);
  while (!words.empty() &&
         (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' || words.back() == '.'))
    words.pop_back();
  return words.empty() ? "an error Windows does not describe (code " + std::to_string(code) + ")" : words;
}
