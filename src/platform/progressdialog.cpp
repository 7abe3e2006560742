#include "platform/progressdialog.h"

#include "transfer/webcopy.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace camsd {

namespace {

// However often the engine reports, the lines change at most this often within one item.
constexpr auto RefreshInterval = 100ms;

// A turning arc: shows that the run is alive while no byte arrives.
class Spinner : public QWidget
{
public:
    explicit Spinner(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(24, 24);
        timer_.setInterval(80);
        connect(&timer_, &QTimer::timeout, this, [this] {
            angle_ = (angle_ + 30) % 360;
            update();
        });
    }

protected:
    void showEvent(QShowEvent*) override { timer_.start(); }
    void hideEvent(QHideEvent*) override { timer_.stop(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(rect().adjusted(3, 3, -3, -3), -angle_ * 16, 270 * 16);
    }

private:
    QTimer timer_;
    int angle_ = 0;
};

const QString FileLabel = u"File :"_s;
const QString ProgressLabel = u"Progress :"_s;
const QString RateLabel = u"Transfer rate :"_s;
const QString TimeLabel = u"Estimated time left :"_s;
const QString ElapsedLabel = u"Elapsed time :"_s;

QString line(const QString& label, const QString& value)
{
    return value.isEmpty() ? label : label + u' ' + value;
}

QString amountText(qint64 bytes)
{
    if (bytes < 1024) {
        return u"%1 bytes"_s.arg(bytes);
    }
    if (bytes < 1024 * 1024) {
        return u"%1 KB"_s.arg(bytes / 1024);
    }
    constexpr double Kilo = 1024.0;
    const auto b = static_cast<double>(bytes);
    if (b < Kilo * Kilo * Kilo) {
        return u"%1 MB"_s.arg(b / (Kilo * Kilo), 0, 'f', 1);
    }
    return u"%1 GB"_s.arg(b / (Kilo * Kilo * Kilo), 0, 'f', 1);
}

QString durationText(double seconds)
{
    const auto whole = static_cast<qint64>(std::llround(std::max(seconds, 0.0)));
    if (whole < 60) {
        return u"%1 sec"_s.arg(whole);
    }
    return u"%1 minutes %2 sec"_s.arg(whole / 60).arg(whole % 60);
}

} // namespace

ProgressDialog::ProgressDialog(WebCopy& engine, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      file_(new QLabel(FileLabel, this)), bar_(new QProgressBar(this)),
      amount_(new QLabel(ProgressLabel, this)), rate_(new QLabel(RateLabel, this)),
      timeLeft_(new QLabel(TimeLabel, this)), elapsed_(new QLabel(ElapsedLabel, this))
{
    setWindowTitle(u"Downloading ..."_s);
    setModal(false);
    refresh_.setSingleShot(true);
    refresh_.setInterval(RefreshInterval);
    connect(&refresh_, &QTimer::timeout, this, [this] {
        if (pending_) {
            showProgress(latest_);
        }
    });
    auto* cancel = new QPushButton(u"Cancel"_s, this);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, &engine, &WebCopy::Cancel);

    // Fixed sizes: a new text then only repaints its line, without laying the dialog out again,
    // which for a batch of many small files happens hundreds of times a second.
    const int lineWidth =
        std::max(360, fontMetrics().horizontalAdvance(u"Progress : 1023.9 GB of 1023.9 GB"_s));
    for (QLabel* label : {file_, amount_, rate_, timeLeft_, elapsed_}) {
        label->setTextFormat(Qt::PlainText);
        label->setFixedSize(lineWidth, label->sizeHint().height());
    }
    auto* top = new QHBoxLayout;
    top->addWidget(new Spinner(this));
    top->addWidget(file_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(bar_);
    layout->addWidget(amount_);
    layout->addWidget(rate_);
    layout->addWidget(timeLeft_);
    layout->addWidget(elapsed_);
    layout->addLayout(buttons);

    connect(&engine, &WebCopy::runStarted, this, &ProgressDialog::onRunStarted);
    connect(&engine, &WebCopy::progress, this, &ProgressDialog::onProgress);
    connect(&engine, &WebCopy::runFinished, this, &ProgressDialog::onRunFinished);
}

void ProgressDialog::reject()
{
    // Escape must not hide the dialog of a run that goes on; only Cancel ends a run.
    if (!running_) {
        QDialog::reject();
    }
}

void ProgressDialog::closeEvent(QCloseEvent* event)
{
    if (running_) {
        event->ignore();
    } else {
        QDialog::closeEvent(event);
    }
}

void ProgressDialog::onRunStarted(int, bool showDialog)
{
    if (!showDialog) {
        return;
    }
    running_ = true;
    shownItem_ = 0;
    pending_ = false;
    file_->setText(FileLabel);
    bar_->setRange(0, 0);
    amount_->setText(ProgressLabel);
    rate_->setText(RateLabel);
    timeLeft_->setText(TimeLabel);
    elapsed_->setText(ElapsedLabel);
    show();
    // Placed once shown: only then do its size and frame hold.
    adjustSize();
    QRect frame = frameGeometry();
    frame.moveCenter(screen()->availableGeometry().center());
    move(frame.topLeft());
    raise();
}

void ProgressDialog::onProgress(const TransferProgress& p)
{
    if (!running_) {
        return;
    }
    // A new item shows at once, so that its number and name are never behind.
    if (p.itemNumber != shownItem_) {
        showProgress(p);
        return;
    }
    latest_ = p;
    pending_ = true;
    if (!refresh_.isActive()) {
        refresh_.start();
    }
}

void ProgressDialog::showProgress(const TransferProgress& p)
{
    pending_ = false;
    shownItem_ = p.itemNumber;
    const QString head =
        FileLabel + u' ' + (p.itemCount > 1 ? u"%1 of %2: "_s.arg(p.itemNumber).arg(p.itemCount) : QString());
    const QFontMetrics metrics = file_->fontMetrics();
    file_->setText(head + metrics.elidedText(p.fileName, Qt::ElideMiddle,
                                             file_->width() - metrics.horizontalAdvance(head)));
    if (p.size > 0) {
        bar_->setRange(0, 1000);
        bar_->setValue(static_cast<int>(std::min<qint64>(p.received, p.size) * 1000 / p.size));
    } else if (p.size == 0) {
        bar_->setRange(0, 1000);
        bar_->setValue(1000);
    } else {
        bar_->setRange(0, 0);
    }
    QString amount = amountText(p.received);
    if (p.size >= 0) {
        amount += u" of "_s + amountText(p.size);
    }
    if (p.retry > 0) {
        amount += u" (retry %1 of %2)"_s.arg(p.retry).arg(p.maxRetries);
    }
    amount_->setText(line(ProgressLabel, amount));
    rate_->setText(line(RateLabel, amountText(static_cast<qint64>(p.bytesPerSecond)) + u"/s"_s));
    timeLeft_->setText(line(TimeLabel, p.secondsLeft >= 0 ? durationText(p.secondsLeft) : QString()));
    elapsed_->setText(line(ElapsedLabel, durationText(p.elapsedSeconds)));
}

void ProgressDialog::onRunFinished()
{
    if (!running_) {
        return;
    }
    running_ = false;
    refresh_.stop();
    if (pending_) {
        showProgress(latest_);
    }
    close();
}

} // namespace camsd
