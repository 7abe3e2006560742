#pragma once
// Addresses of the camera's pages, built from the address text the user typed and the login.
#include <QString>

namespace camsd {

// The SD card listing: the login goes behind the first "http://" of the address text (or, when
// the text holds none, "http://" and the login go in front of it); "/sd" is appended unless the
// composed address already holds it. User name and password are percent-encoded.
QString showSdAddress(const QString& address, const QString& user, const QString& password);

// The live page: like showSdAddress without "/sd", and without the login when the address text
// holds no "http://".
QString showCamAddress(const QString& address, const QString& user, const QString& password);

// Address text + server path, "http://" put in front when the text "http://" occurs nowhere.
// A card path ("/sd...") replaces a card folder that the address text already names.
QString downloadAddress(const QString& address, const QString& path);

// Whether url, read under the same "http://" rule as the camera address text, still goes to the
// camera's scheme, host and port. A camera text that names no host keeps nothing.
bool keepsCameraHost(const QString& cameraAddressText, const QString& url);

} // namespace camsd
