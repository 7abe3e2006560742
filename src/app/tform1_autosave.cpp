// The daily auto-save of the window.
#include "app/tform1.h"

#include <QPushButton>
#include <QTimer>

namespace camsd {

void TForm1::setUpAutoSave()
{
    bindHandler(auto_Timer, &QTimer::timeout, &TForm1::auto_TimerTimer);
    bindHandler(AdvGlowButton2, &QPushButton::clicked, &TForm1::AdvGlowButton2Click);
}

void TForm1::auto_TimerTimer()
{
    // One arming gives at most one run.
    auto_Timer->stop();
    AdvGlowButton2Click();
}

void TForm1::AdvGlowButton2Click() {}

} // namespace camsd
