#pragma once
// The reason a failed request gives, in words a user reads, for the camera's HTTP status.
#include <QString>

namespace camsd {

// What a refused login reads everywhere: the list, the dialog, the log and the command line.
QString refusedLogin();

// The reason for a status of 300 or above: words first, the number after them (except for a
// refused login, which says all).
QString httpStatusReason(int status);

// Of a redirect, with where it sends: "... (HTTP status 301) to https://cam/sd/"; without a target,
// httpStatusReason's words.
QString redirectReason(int status, const QString& target);

} // namespace camsd
