#include "platform/progressdialog.h"

#include "common/filenames.h"
#include "platform/causetext.h"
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
// The rate is that of the bytes that arrived over about this many seconds.
constexpr double RateWindow = 5.0;
// A rate over less time than this says too little to show, and far too little for a time left.
constexpr double RateSpan = 1.0;
constexpr double TimeLeftSpan = 3.0;
// An attempt without a byte for this long shows as stalled instead of with a rate.
constexpr double StallShown = 5.0;
// No byte for this long (the engine reports ten times a second): no rate, however many came before.
constexpr double RateShownAfterByte = 1.0;

int wholeSeconds(double seconds)
{
    return static_cast<int>(std::ceil(std::max(seconds, 0.0)));
}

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

QString fileLabel()
{
    return ProgressDialog::tr("File :");
}
QString progressLabel()
{
    return ProgressDialog::tr("Progress :");
}
QString rateLabel()
{
    return ProgressDialog::tr("Transfer rate :");
}
QString timeLabel()
{
    return ProgressDialog::tr("Estimated time left :");
}
QString elapsedLabel()
{
    return ProgressDialog::tr("Elapsed time :");
}

QString line(const QString& label, const QString& value)
{
    return value.isEmpty() ? label : label + u' ' + value;
}

QString durationText(double seconds)
{
    const auto whole = static_cast<qint64>(std::llround(std::max(seconds, 0.0)));
    if (whole < 60) {
        return ProgressDialog::tr("%1 sec").arg(whole);
    }
    return ProgressDialog::tr("%1 minutes %2 sec").arg(whole / 60).arg(whole % 60);
}

} // namespace

ProgressDialog::ProgressDialog(QWidget* parent)
    // A tool window of the main window: above it, but never above the program's message boxes.
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_file(new QLabel(fileLabel(), this)), m_bar(new QProgressBar(this)),
      m_amount(new QLabel(progressLabel(), this)), m_rate(new QLabel(rateLabel(), this)),
      m_timeLeft(new QLabel(timeLabel(), this)), m_elapsed(new QLabel(elapsedLabel(), this)),
      m_failureList(new QPlainTextEdit(this)), m_spinner(new Spinner(this)),
      m_retryButton(new QPushButton(tr("Retry failed"), this)), m_button(new QPushButton(tr("Cancel"), this))
{
    setWindowTitle(tr("Downloading ..."));
    setModal(false);
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(RefreshInterval);
    connect(&m_refresh, &QTimer::timeout, this, [this] {
        if (m_pending) {
            showProgress(m_latest);
        }
    });
    m_button->setAutoDefault(false);
    m_button->setObjectName(u"close"_s);
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (m_showsFailures) {
            close();
        } else {
            cancelRun();
        }
    });
    m_retryButton->setObjectName(u"retry"_s);
    m_retryButton->setAutoDefault(false);
    m_retryButton->hide();
    connect(m_retryButton, &QPushButton::clicked, this, [this] {
        close();
        Q_EMIT retryFailed(m_retryable);
    });
    m_failureList->setObjectName(u"failures"_s);
    m_failureList->setReadOnly(true);
    // Each reason readable in full: long ones wrap.
    m_failureList->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_failureList->hide();

    // Fixed sizes: a new text then only repaints its line, without laying the dialog out again,
    // which for a batch of many small files happens hundreds of times a second.
    const int lineWidth =
        std::max(360, fontMetrics().horizontalAdvance(progressLabel() + u" 1023.9 GB of 1023.9 GB"_s));
    for (QLabel* label : {m_file, m_amount, m_rate, m_timeLeft, m_elapsed}) {
        label->setTextFormat(Qt::PlainText);
        label->setFixedSize(lineWidth, label->sizeHint().height());
    }
    auto* top = new QHBoxLayout;
    top->addWidget(m_spinner);
    top->addWidget(m_file, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_retryButton);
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
}

template <typename Run, typename Ended>
void ProgressDialog::followRun(Run* job, Ended ended, const Shown& shown)
{
    // Jobs take their turns: the one shown is the one that started last.
    connect(job, &Run::started, this, [this, job, shown](int itemCount) {
        m_job = job;
        // Called only while m_job still holds it.
        m_cancelJob = [job] { job->cancel(); };
        onRunStarted(itemCount, shown);
    });
    connect(job, &Run::progress, this, &ProgressDialog::onProgress);
    connect(job, &Run::itemDone, this, &ProgressDialog::onFileDone);
    connect(job, ended, this, [this, job](bool cancelled) {
        if (m_job == job) {
            onRunFinished(cancelled);
        }
    });
}

void ProgressDialog::follow(EngineJob* job, const Shown& shown)
{
    followRun(job, &EngineJob::runEnded, shown);
}

void ProgressDialog::follow(TransferJob* job, const Shown& shown)
{
    followRun(job, &TransferJob::finished, shown);
}

void ProgressDialog::cancelRun()
{
    if (!m_running || m_cancelSent) {
        return;
    }
    m_cancelSent = true;
    // What the run leaves behind, until it has wound down and the dialog closes.
    m_file->setText(tr("Cancelled: %1 of %2 saved").arg(m_saved).arg(m_itemCount));
    m_button->setEnabled(false);
    Q_EMIT copyCancel();
    if (m_job) {
        m_cancelJob();
    }
}

void ProgressDialog::reject()
{
    // Escape is Cancel while the run goes on (the dialog closes with the run's end); the failures
    // of an ended run go with Escape as with Close.
    if (m_running) {
        cancelRun();
    } else {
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

void ProgressDialog::onRunStarted(int itemCount, const Shown& shown)
{
    m_running = true;
    m_cancelSent = false;
    m_shownItem = 0;
    m_pending = false;
    // Another run's failures are not this one's.
    m_showsFailures = false;
    m_closeAtEnd = shown.closeAtEnd;
    m_itemCount = itemCount;
    m_saved = 0;
    m_failures.clear();
    m_retryable.clear();
    m_arrivals.clear();
    m_lastByteAt = 0;
    m_items.clear();
    m_entries = shown.entries;
    m_refusals = shown.refusals;
    setWindowTitle(tr("Downloading ..."));
    m_button->setText(tr("Cancel"));
    m_button->setEnabled(true);
    m_retryButton->hide();
    m_failureList->clear();
    m_failureList->setToolTip({});
    m_failureList->hide();
    m_spinner->show();
    m_file->setText(fileLabel());
    m_bar->setRange(0, 0);
    m_amount->setText(progressLabel());
    m_rate->setText(rateLabel());
    m_timeLeft->setText(timeLabel());
    m_elapsed->setText(elapsedLabel());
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
    noteArrival(p);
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

void ProgressDialog::noteArrival(const TransferProgress& p)
{
    ItemState& item = m_items[p.itemNumber];
    item.received = p.received;
    item.size = p.size;
    if (m_arrivals.empty() || p.arrived > m_arrivals.back().arrived) {
        m_lastByteAt = p.elapsedSeconds;
    }
    m_arrivals.push_back({p.elapsedSeconds, p.arrived});
    // The oldest kept sample is the last one at least RateWindow old.
    while (m_arrivals.size() > 2 && m_arrivals[1].at <= p.elapsedSeconds - RateWindow) {
        m_arrivals.pop_front();
    }
}

double ProgressDialog::recentRate(double minimumSpan) const
{
    if (m_arrivals.size() < 2) {
        return -1;
    }
    const double span = m_arrivals.back().at - m_arrivals.front().at;
    if (span < minimumSpan) {
        return -1;
    }
    return static_cast<double>(m_arrivals.back().arrived - m_arrivals.front().arrived) / span;
}

void ProgressDialog::showProgress(const TransferProgress& p)
{
    m_pending = false;
    m_shownItem = p.itemNumber;
    const QString head = fileLabel() + u' ' +
                         (p.itemCount > 1 ? tr("%1 of %2: ").arg(p.itemNumber).arg(p.itemCount) : QString());
    const QFontMetrics metrics = m_file->fontMetrics();
    // After a cancel the line says what the run leaves behind.
    if (!m_cancelSent) {
        m_file->setText(head + metrics.elidedText(p.fileName, Qt::ElideMiddle,
                                                  m_file->width() - metrics.horizontalAdvance(head)));
    }
    // The bar has the time left's scope: the whole batch.
    const double share = batchShare();
    if (share >= 0) {
        m_bar->setRange(0, 1000);
        m_bar->setValue(static_cast<int>(std::lround(share * 1000)));
    } else {
        m_bar->setRange(0, 0);
    }
    QString amount =
        p.size >= 0 ? tr("%1 of %2").arg(sizeText(p.received), sizeText(p.size)) : sizeText(p.received);
    if (p.retry > 0) {
        amount += tr(" (retry %1 of %2)").arg(p.retry).arg(p.maxRetries);
    }
    m_amount->setText(line(progressLabel(), amount));
    const bool waiting = p.retryInSeconds >= 0;
    const bool stalled = !waiting && p.silentSeconds >= StallShown;
    const bool flowing = p.elapsedSeconds - m_lastByteAt < RateShownAfterByte;
    m_rate->setText(line(rateLabel(), waiting   ? waitText(p)
                                      : stalled ? stallText(p)
                                      : flowing ? rateText()
                                                : QString()));
    // Only while bytes flow, over a few seconds (a camera that cuts and resumes would otherwise
    // swing it by hours).
    const double steady = recentRate(TimeLeftSpan);
    const qint64 left = bytesLeft();
    const bool meaningful = !waiting && !stalled && flowing && left > 0 && steady > 0;
    m_timeLeft->setText(
        line(timeLabel(), meaningful ? durationText(static_cast<double>(left) / steady) : QString()));
    m_elapsed->setText(line(elapsedLabel(), durationText(p.elapsedSeconds)));
}

QString ProgressDialog::rateText() const
{
    const double rate = recentRate(RateSpan);
    return rate > 0 ? tr("%1/s").arg(sizeText(std::llround(rate))) : QString();
}

QString ProgressDialog::waitText(const TransferProgress& p)
{
    const int in = wholeSeconds(p.retryInSeconds);
    if (p.silentSeconds > 0) {
        const qint64 silent = std::llround(p.silentSeconds);
        if (in == 0) {
            return tr("no data for %1 s, trying again").arg(silent);
        }
        return tr("no data for %1 s, trying again in %n s", nullptr, in).arg(silent);
    }
    if (p.retry > 0) {
        return tr("waiting, retry %1 of %2 in %n s", nullptr, in).arg(p.retry).arg(p.maxRetries);
    }
    return tr("waiting, trying again in %n s", nullptr, in);
}

QString ProgressDialog::stallText(const TransferProgress& p)
{
    return tr("no data for %n s", nullptr, static_cast<int>(std::llround(p.silentSeconds)));
}

qint64 ProgressDialog::bytesLeft() const
{
    qint64 left = 0;
    qint64 known = 0;
    int sized = 0;
    int open = 0;
    for (const auto& [number, item] : m_items) {
        if (item.size >= 0) {
            known += item.size;
            ++sized;
        }
        if (item.done) {
            continue;
        }
        if (item.size < 0) {
            return -1; // an item in progress of unknown size: no telling
        }
        ++open;
        left += std::max<qint64>(item.size - item.received, 0);
    }
    const auto notBegun = static_cast<qint64>(m_itemCount) - static_cast<qint64>(m_items.size());
    if (notBegun > 0) {
        // The items to come are taken to be as large as those seen so far.
        if (sized == 0) {
            return -1;
        }
        left += notBegun * known / sized;
    }
    return open > 0 || notBegun > 0 ? left : 0;
}

double ProgressDialog::batchShare() const
{
    qint64 have = 0;
    double items = 0;
    for (const auto& [number, item] : m_items) {
        const bool whole = item.done && item.size >= 0;
        have += whole ? item.size : std::max<qint64>(item.received, 0);
        items += item.done       ? 1.0
                 : item.size > 0 ? static_cast<double>(std::min(item.received, item.size)) /
                                       static_cast<double>(item.size)
                                 : 0.0;
    }
    if (const qint64 left = bytesLeft(); left >= 0 && have + left > 0) {
        return static_cast<double>(have) / static_cast<double>(have + left);
    }
    // Sizes still unknown: the items' shares, as far as any is known.
    return items > 0 ? items / std::max(m_itemCount, 1) : -1;
}

void ProgressDialog::onFileDone(int index, const WebCopyFileResult& result)
{
    if (!m_running) {
        return;
    }
    m_items[index + 1].done = true;
    if (result.ok) {
        ++m_saved;
        return;
    }
    const QString name = printableText(m_entries.value(index, tr("item %1").arg(index + 1)));
    const QString refusal = m_refusals.value(index);
    m_failures.append(u"%1: %2"_s.arg(name, refusal.isEmpty() ? failureText(result) : refusal));
    if (refusal.isEmpty()) {
        m_retryable.append(index);
    }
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
    // Nothing turns or counts down after the end.
    m_spinner->hide();
    m_timeLeft->setText(timeLabel());
    m_bar->setRange(0, 1);
    m_bar->setValue(1);
    m_button->setEnabled(true);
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
    setWindowTitle(tr("Download finished with failures"));
    m_file->setText(tr("%1 of %2 saved, %3 failed").arg(m_saved).arg(m_itemCount).arg(m_failures.size()));
    // The last item's figures and its retries are not the run's: the tally above says it, and the
    // bar shows the share saved.
    m_amount->setText(progressLabel());
    m_rate->setText(rateLabel());
    m_bar->setRange(0, std::max(m_itemCount, 1));
    m_bar->setValue(m_saved);
    m_failureList->setPlainText(m_failures.join(u'\n'));
    m_failureList->setToolTip(m_failures.join(u'\n'));
    m_failureList->show();
    m_retryButton->setVisible(!m_retryable.isEmpty());
    m_button->setText(tr("Close"));
    adjustSize();
    raise();
}

} // namespace camsd
