/*
 * Runs exportVideo on a std::thread of its own and hands progress and outcome back to the
 * context's thread as queued calls. The destructor clears the shared m_live flag before joining,
 * so calls still queued do nothing. The exporter's stop hook reads m_stop, which both cancel and
 * the teardown set.
 */
#include "app/exportrun.h"

#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <exception>
#include <utility>

namespace camsd {

ExportRun::ExportRun(QObject* context, ExportPlan plan, QString target,
                     std::function<void(int, const QString&)> progress,
                     std::function<void(const ExportOutcome&)> finished)
    : m_context(context), m_progress(std::move(progress)), m_finished(std::move(finished))
{
    m_thread = std::thread([this, plan = std::move(plan), target = std::move(target)] { run(plan, target); });
}

ExportRun::~ExportRun()
{
    *m_live = false;
    // Without setting stop, join would wait out the whole export.
    m_stop = true;
    m_thread.join();
}

void ExportRun::post(std::function<void()> what)
{
    // A call queued before the teardown may still arrive: it checks again there.
    QMetaObject::invokeMethod(
        m_context,
        [live = m_live, what = std::move(what)] {
            if (*live) {
                what();
            }
        },
        Qt::QueuedConnection);
}

void ExportRun::run(const ExportPlan& plan, const QString& target)
{
    ExportHooks hooks;
    hooks.stop = [this] { return m_stop.load(); };
    int shown = -1;
    hooks.progress = [&](const ExportProgress& p) {
        const double piece = p.size > 0 ? double(p.done) / double(p.size) : 0.0;
        // Piece 2 of 4 half read gives 1000 × (1 + 0.5) / 4 = 375. Clamping to 1 keeps a piece
        // that reads past its size within its own share.
        const int permille = int(1000.0 * (double(p.piece - 1) + std::min(piece, 1.0)) / double(p.pieces));
        // Only what the bar can show: a post per packet would flood the window's queue.
        if (permille != shown) {
            shown = permille;
            post([progress = m_progress, permille, name = p.name] { progress(permille, name); });
        }
    };
    ExportOutcome outcome;
    try {
        outcome.totals = exportVideo(plan, target, hooks);
    } catch (const std::exception& e) {
        // Taken from m_stop, so an exception that follows a cancel is reported as cancelled.
        outcome.cancelled = m_stop.load();
        outcome.error = QString::fromStdString(e.what());
    }
    post([finished = m_finished, outcome] { finished(outcome); });
}

} // namespace camsd
