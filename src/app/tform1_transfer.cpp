// The transfer handlers of the window: download, preview and the engine's events.
#include "app/tform1.h"

#include "transfer/webcopy.h"

#include <QPushButton>
#include <QTimer>

namespace camsd {

void TForm1::setUpTransfers()
{
    bindHandler(Download_AdvGlowButton, &QPushButton::clicked, &TForm1::Download_AdvGlowButtonClick);
    bindHandler(Play_AdvGlowButton, &QPushButton::clicked, &TForm1::Play_AdvGlowButtonClick);
    bindHandler(AdvGlowButton3, &QPushButton::clicked, &TForm1::AdvGlowButton3Click);
    bindHandler(Timer1, &QTimer::timeout, &TForm1::Timer1Timer);
    bindHandler(WebCopy1, &WebCopy::copyCancel, &TForm1::WebCopy1CopyCancel);
    connect(WebCopy1, &WebCopy::fileDone, this,
            [this](int index) { guarded([&] { WebCopy1FileDone(index); }); });
}

void TForm1::Download_AdvGlowButtonClick() {}

void TForm1::WebCopy1FileDone(int)
{
    TransferDone = true;
}

void TForm1::WebCopy1CopyCancel()
{
    AutoRunActive = false;
    TransferDone = true;
    TransferCancelled = true;
}

void TForm1::Play_AdvGlowButtonClick() {}

void TForm1::AdvGlowButton3Click() {}

void TForm1::Timer1Timer()
{
    Timer1->stop();
    TransferDone = true;
}

} // namespace camsd
