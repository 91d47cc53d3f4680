// The shell's open operation: hands an address to the desktop, which opens
// it in the user's default web browser.
#pragma once

class QWidget;

constexpr int SW_SHOWNORMAL = 1;

// Opens `file` with the operation `operation` ("open"). An address without a
// scheme, such as "www.example.org/page.php", is taken as a web address.
// Parameters and directory are not used for web addresses. Returns a value
// above 32 on success, as the shell does; the caller may ignore it.
int ShellExecuteA(QWidget* owner, const char* operation, const char* file, const char* parameters,
                  const char* directory, int showCommand);
