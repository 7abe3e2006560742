/*
 * Opens a file with the application GIO gives as default for its content type, and shows folders
 * in the desktop's file manager. When the launch reports child processes, their pids go into
 * m_running, and a 50 ms timer reaps them with waitpid; playerEnded is emitted once none is left.
 * Failures go through fail, which logs GIO's reason with a timestamp when a log file is set and
 * then shows the translated message.
 */
#include "platform/shell.h"

#include "automation/runlog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QTimer>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <cerrno>
#include <memory>
#include <sys/wait.h>

using namespace Qt::StringLiterals;

namespace camsd {

namespace {

// Lets GPtr drop GObjects with g_object_unref, so each early return in open and showFolder
// releases the file, info and app.
struct GObjectUnref
{
    void operator()(void* object) const { g_object_unref(object); }
};
template <typename T> using GPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree
{
    void operator()(GError* error) const { g_error_free(error); }
};

// Takes ownership of a GError that a failed GIO call has set, copies its message and frees it on
// return; error must not be null.
QString takeMessage(GError* error)
{
    const std::unique_ptr<GError, GErrorFree> owned(error);
    return QString::fromUtf8(error->message);
}

// Called by g_desktop_app_info_launch_uris_as_manager once for each process it spawns; pids is the
// QList that open passes as user data.
void rememberPid(GDesktopAppInfo*, GPid pid, gpointer pids)
{
    static_cast<QList<GPid>*>(pids)->append(pid);
}

} // namespace

QString noPlayerMessage(const QString& shownName, const QString& typeDescription)
{
    // A description such as "AVI video" becomes " (AVI video)" right after "type" in the message;
    // an empty one adds nothing.
    const QString type = typeDescription.isEmpty() ? QString() : u" (%1)"_s.arg(typeDescription);
    return QCoreApplication::translate(
               "camsd::Shell", "\"%1\" cannot be played: no program is set up to open files of its "
                               "type%2.\n\nInstall a video player, or choose one for AVI files in your "
                               "file manager (right-click an .avi file, then Open With).")
        .arg(shownName, type);
}

QString noFileManagerMessage(const QString& folder)
{
    return QCoreApplication::translate("camsd::Shell",
                                       "No file manager of this desktop opened the folder %1.\n\nOpen it "
                                       "in a file manager of your choice; camsd.log holds the desktop's "
                                       "reason.")
        .arg(QDir::toNativeSeparators(folder));
}

GioShell::GioShell(std::function<void(const QString&)> showMessage, QString logFile)
    : m_showMessage(std::move(showMessage)), m_logFile(std::move(logFile)), m_poll(new QTimer(this))
{
    // Polled rather than watched, so it works whichever event dispatcher Qt uses.
    m_poll->setInterval(50);
    connect(m_poll, &QTimer::timeout, this, &GioShell::poll);
}

void GioShell::fail(const QString& message, const QString& reason)
{
    // With no log file the reason is dropped, but the message is still shown.
    if (!m_logFile.isEmpty()) {
        // A log that cannot be written changes nothing for the user, who reads the message.
        appendToLog(m_logFile,
                    {QDateTime::currentDateTime().toString(u"yyyy-MM-dd hh:mm:ss"_s) + u"  "_s + reason});
    }
    m_showMessage(message);
}

void GioShell::poll()
{
    // A pid leaves the list when waitpid reaps it, or when waitpid fails for any reason but EINTR,
    // so it is not polled forever; an interrupted call keeps it for the next tick.
    m_running.removeIf([](qint64 pid) {
        int status = 0;
        const pid_t done = ::waitpid(pid_t(pid), &status, WNOHANG);
        if (done == pid_t(pid) || (done < 0 && errno != EINTR)) {
            g_spawn_close_pid(GPid(pid));
            return true;
        }
        return false;
    });
    // The timer stops with the list empty, and it is started again only by the next successful
    // open.
    if (m_running.isEmpty()) {
        m_poll->stop();
        Q_EMIT playerEnded();
    }
}

bool GioShell::open(const QString& filePath, const QString& shownName)
{
    const QByteArray path = filePath.toLocal8Bit();
    const GPtr<GFile> file(g_file_new_for_path(path.constData()));
    GError* error = nullptr;
    const GPtr<GFileInfo> info(g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                                 G_FILE_QUERY_INFO_NONE, nullptr, &error));
    if (!info) {
        const QString reason = takeMessage(error);
        fail(QCoreApplication::translate("camsd::Shell",
                                         "\"%1\" cannot be played: its file %2 cannot be read.")
                 .arg(shownName, QDir::toNativeSeparators(filePath)),
             u"%1 cannot be opened: %2"_s.arg(filePath, reason));
        return false;
    }
    const char* contentType = g_file_info_get_content_type(info.get());
    // Without a content type there is no application to look up, and the user gets the no-player
    // message.
    const GPtr<GAppInfo> app(contentType ? g_app_info_get_default_for_type(contentType, FALSE) : nullptr);
    if (!app) {
        // The description may be null; the message then names no type.
        const std::unique_ptr<char, decltype(&g_free)> description(
            contentType ? g_content_type_get_description(contentType) : nullptr, &g_free);
        m_showMessage(
            noPlayerMessage(shownName, description ? QString::fromUtf8(description.get()) : QString()));
        return false;
    }

    const std::unique_ptr<char, decltype(&g_free)> uri(g_file_get_uri(file.get()), &g_free);
    // A one-element list on the stack for the launch calls, pointing into uri, which outlives
    // them.
    GList uris{uri.get(), nullptr, nullptr};
    QList<GPid> pids;
    gboolean launched = FALSE;
    auto* instance = reinterpret_cast<GTypeInstance*>(app.get());
    // Only a desktop app info can spawn with G_SPAWN_DO_NOT_REAP_CHILD and report pids through
    // rememberPid; other app infos are launched plainly and leave pids empty.
    if (g_type_check_instance_is_a(instance, g_desktop_app_info_get_type())) {
        launched = g_desktop_app_info_launch_uris_as_manager(
            reinterpret_cast<GDesktopAppInfo*>(app.get()), &uris, nullptr,
            static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr,
            rememberPid, &pids, &error);
    } else {
        launched = g_app_info_launch_uris(app.get(), &uris, nullptr, &error);
    }
    if (!launched) {
        const QString reason = takeMessage(error);
        fail(QCoreApplication::translate(
                 "camsd::Shell", "\"%1\" cannot be played: the desktop's player for it did not start.")
                 .arg(shownName),
             u"the player for %1 did not start: %2"_s.arg(filePath, reason));
        return false;
    }
    for (const GPid pid : pids) {
        m_running.append(pid);
    }
    // Started even when pids is empty: the first tick then finds m_running empty and emits
    // playerEnded at once.
    m_poll->start();
    return true;
}

bool GioShell::showFolder(const QString& folder)
{
    const QByteArray path = folder.toLocal8Bit();
    const GPtr<GFile> file(g_file_new_for_path(path.constData()));
    const std::unique_ptr<char, decltype(&g_free)> uri(g_file_get_uri(file.get()), &g_free);
    GError* error = nullptr;
    // The folder's URI goes to its default handler; no process is tracked and no playerEnded
    // follows.
    if (!g_app_info_launch_default_for_uri(uri.get(), nullptr, &error)) {
        const QString reason = takeMessage(error);
        fail(noFileManagerMessage(folder), u"the folder %1 could not be shown: %2"_s.arg(folder, reason));
        return false;
    }
    return true;
}

} // namespace camsd
