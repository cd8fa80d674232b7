// The record a Send hands to the session, built from the line's bytes with
// PlanSend; shared by the window and the headless mode, which each report a
// record that was too long in their own way.
#pragma once

#include <QByteArray>

namespace vanmir {

// The bytes that go out for `data`; *tooLong is set when `data` was cut to the
// longest record (the caller then reports kSendTooLongMessage).
QByteArray SendRecord(const QByteArray& data, bool* tooLong);

}  // namespace vanmir
