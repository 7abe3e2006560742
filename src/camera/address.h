#pragma once
// Addresses of the camera's pages, built from the address text the user typed. The login never
// goes into them: an address is shown (error pages, history), so the panes answer the camera's
// login challenge instead, and the engine sends the login on its own.
#include <QString>

namespace camsd {

// The scheme: an address text that starts with "http://" or "https://" (in any case) keeps it, in
// lower case; otherwise "http://" goes in front unless the text holds "http://" anywhere.

// The SD card listing: the address with its scheme; "/sd" is
// appended, behind the address without its trailing "/", unless the address already holds it.
QString showSdAddress(const QString& address);

// The live page: like showSdAddress without "/sd".
QString showCamAddress(const QString& address);

// Address text + server path, with its scheme. Blanks around the text and a trailing "/" go; a card path
// ("/sd...") replaces a card folder ("/sd" as a whole segment) that the address text already names, and a
// path in front of that folder stays: the camera may sit under one.
QString downloadAddress(const QString& address, const QString& path);

// Whether url, read under the same scheme rule as the camera address text, still goes to the
// camera's scheme, host and port. A camera text that names no host keeps nothing.
bool keepsCameraHost(const QString& cameraAddressText, const QString& url);

} // namespace camsd
