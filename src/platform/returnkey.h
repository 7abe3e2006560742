#pragma once
// Return and Enter press a focused button, as Space does: outside dialogs Qt's buttons take
// only Space.
class QAbstractButton;

namespace camsd {

void clickOnReturn(QAbstractButton* button);

} // namespace camsd
