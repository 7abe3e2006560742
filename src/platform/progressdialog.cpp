#include "platform/progressdialog.h"

#include "transfer/webcopy.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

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
        m_timer.setInterval(80);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 30) % 360;
            update();
        });
    }

protected:
    void showEvent(QShowEvent*) override { m_timer.start(); }
    void hideEvent(QHideEvent*) override { m_timer.stop(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(rect().adjusted(3, 3, -3, -3), -m_angle * 16, 270 * 16);
    }

private:
    QTimer m_timer;
    int m_angle = 0;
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
      m_file(new QLabel(FileLabel, this)), m_bar(new QProgressBar(this)),
      m_amount(new QLabel(ProgressLabel, this)), m_rate(new QLabel(RateLabel, this)),
      m_timeLeft(new QLabel(TimeLabel, this)), m_elapsed(new QLabel(ElapsedLabel, this)),
      m_failureList(new QPlainTextEdit(this)), m_button(new QPushButton(u"Cancel"_s, this))
{
    setWindowTitle(u"Downloading ..."_s);
    setModal(false);
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(RefreshInterval);
    connect(&m_refresh, &QTimer::timeout, this, [this] {
        if (m_pending) {
            showProgress(m_latest);
        }
    });
    m_button->setAutoDefault(false);
    connect(m_button, &QPushButton::clicked, this, [this, &engine] {
        if (m_showsFailures) {
            close();
        } else {
            engine.Cancel();
        }
    });
    m_failureList->setObjectName(u"failures"_s);
    m_failureList->setReadOnly(true);
    m_failureList->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_failureList->hide();

    // Fixed sizes: a new text then only repaints its line, without laying the dialog out again,
    // which for a batch of many small files happens hundreds of times a second.
    const int lineWidth =
        std::max(360, fontMetrics().horizontalAdvance(u"Progress : 1023.9 GB of 1023.9 GB"_s));
    for (QLabel* label : {m_file, m_amount, m_rate, m_timeLeft, m_elapsed}) {
        label->setTextFormat(Qt::PlainText);
        label->setFixedSize(lineWidth, label->sizeHint().height());
    }
    auto* top = new QHBoxLayout;
    top->addWidget(new Spinner(this));
    top->addWidget(m_file, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_button);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_bar);
    layout->addWidget(m_amount);
    layout->addWidget(m_rate);
    layout->addWidget(m_timeLeft);
    layout->addWidget(m_elapsed);
    layout->addWidget(m_failureList);
    layout->addLayout(buttons);

    connect(&engine, &WebCopy::runStarted, this, &ProgressDialog::onRunStarted);
    connect(&engine, &WebCopy::progress, this, &ProgressDialog::onProgress);
    connect(&engine, &WebCopy::fileDone, this,
            [this](int index, bool ok, int, const QString& error) { onFileDone(index, ok, error); });
    connect(&engine, &WebCopy::runFinished, this, &ProgressDialog::onRunFinished);
}

void ProgressDialog::setNextRunEntries(const QStringList& entries, const QStringList& refusals)
{
    m_nextEntries = entries;
    m_nextRefusals = refusals;
}

void ProgressDialog::reject()
{
    // Escape must not hide the dialog of a run that goes on; only Cancel ends a run. The
    // failures of an ended run go with Escape as with Close.
    if (!m_running) {
        QDialog::reject();
    }
}

void ProgressDialog::closeEvent(QCloseEvent* event)
{
    if (m_running) {
        event->ignore();
    } else {
        QDialog::closeEvent(event);
    }
}

void ProgressDialog::onRunStarted(int itemCount, bool showDialog)
{
    if (!showDialog) {
        return;
    }
    m_running = true;
    m_shownItem = 0;
    m_pending = false;
    // Another run's failures are not this one's.
    m_showsFailures = false;
    m_closeAtEnd = false;
    m_itemCount = itemCount;
    m_saved = 0;
    m_failures.clear();
    m_entries = std::exchange(m_nextEntries, {});
    m_refusals = std::exchange(m_nextRefusals, {});
    setWindowTitle(u"Downloading ..."_s);
    m_button->setText(u"Cancel"_s);
    m_failureList->clear();
    m_failureList->hide();
    m_file->setText(FileLabel);
    m_bar->setRange(0, 0);
    m_amount->setText(ProgressLabel);
    m_rate->setText(RateLabel);
    m_timeLeft->setText(TimeLabel);
    m_elapsed->setText(ElapsedLabel);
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
    if (!m_running) {
        return;
    }
    // A new item shows at once, so that its number and name are never behind.
    if (p.itemNumber != m_shownItem) {
        showProgress(p);
        return;
    }
    m_latest = p;
    m_pending = true;
    if (!m_refresh.isActive()) {
        m_refresh.start();
    }
}

void ProgressDialog::showProgress(const TransferProgress& p)
{
    m_pending = false;
    m_shownItem = p.itemNumber;
    const QString head =
        FileLabel + u' ' + (p.itemCount > 1 ? u"%1 of %2: "_s.arg(p.itemNumber).arg(p.itemCount) : QString());
    const QFontMetrics metrics = m_file->fontMetrics();
    m_file->setText(head + metrics.elidedText(p.fileName, Qt::ElideMiddle,
                                              m_file->width() - metrics.horizontalAdvance(head)));
    if (p.size > 0) {
        m_bar->setRange(0, 1000);
        m_bar->setValue(static_cast<int>(std::min<qint64>(p.received, p.size) * 1000 / p.size));
    } else if (p.size == 0) {
        m_bar->setRange(0, 1000);
        m_bar->setValue(1000);
    } else {
        m_bar->setRange(0, 0);
    }
    QString amount = amountText(p.received);
    if (p.size >= 0) {
        amount += u" of "_s + amountText(p.size);
    }
    if (p.retry > 0) {
        amount += u" (retry %1 of %2)"_s.arg(p.retry).arg(p.maxRetries);
    }
    m_amount->setText(line(ProgressLabel, amount));
    m_rate->setText(line(RateLabel, amountText(static_cast<qint64>(p.bytesPerSecond)) + u"/s"_s));
    m_timeLeft->setText(line(TimeLabel, p.secondsLeft >= 0 ? durationText(p.secondsLeft) : QString()));
    m_elapsed->setText(line(ElapsedLabel, durationText(p.elapsedSeconds)));
}

void ProgressDialog::onFileDone(int index, bool ok, const QString& error)
{
    if (!m_running) {
        return;
    }
    if (ok) {
        ++m_saved;
        return;
    }
    const QString name = m_entries.value(index, u"item %1"_s.arg(index + 1));
    const QString refusal = m_refusals.value(index);
    m_failures.append(u"%1: %2"_s.arg(name, refusal.isEmpty() ? error : refusal));
}

void ProgressDialog::onRunFinished(bool cancelled)
{
    if (!m_running) {
        return;
    }
    m_running = false;
    m_refresh.stop();
    if (m_pending) {
        showProgress(m_latest);
    }
    // A cancel is the user's own doing; failures of a run that ended by itself would otherwise
    // go unseen.
    if (!m_failures.isEmpty() && !cancelled && !m_closeAtEnd) {
        showFailures();
        return;
    }
    close();
}

void ProgressDialog::showFailures()
{
    m_showsFailures = true;
    setWindowTitle(u"Download finished with failures"_s);
    m_file->setText(u"%1 of %2 saved, %3 failed"_s.arg(m_saved).arg(m_itemCount).arg(m_failures.size()));
    m_failureList->setPlainText(m_failures.join(u'\n'));
    m_failureList->show();
    m_button->setText(u"Close"_s);
    adjustSize();
    raise();
}

} // namespace camsd
