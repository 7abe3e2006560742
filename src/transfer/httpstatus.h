#pragma once
// The reason a failed request gives, in words a user reads, for the camera's HTTP status. The
// engine's words are English, as the log and the command line keep them; the window passes its
// catalogue's words (context "camsd::HttpStatus") to say the same in its language.
#include <QString>

namespace camsd {

// Gives a text of these in the caller's language.
using StatusWords = QString (*)(const char* english);

QString englishWords(const char* english);

// What a refused login reads: the list, the dialog, the log and the command line.
QString refusedLogin(StatusWords words = englishWords);

// The reason for a status of 300 or above: words first, the number after them (except for a
// refused login, which says all).
QString httpStatusReason(int status, StatusWords words = englishWords);

// Of a redirect, with where it sends: "... (HTTP status 301) to https://cam/sd/"; without a target,
// httpStatusReason's words.
QString redirectReason(int status, const QString& target, StatusWords words = englishWords);

} // namespace camsd
