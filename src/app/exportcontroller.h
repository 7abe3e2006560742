#pragma once
// "Export ticked as one video...": the ticked recordings, saved in the download folder, joined into
// one file off the window's thread.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

namespace camsd {

class CameraSession;
class ExportJob;
struct ExportOutcome;
struct ExportPlan;

// What the export needs of the window.
class ExportView
{
public:
    virtual ~ExportView() = default;
    // A run, the auto-save or the wait for the download folder has the camera, or the window closes.
    virtual bool cameraBusy() const = 0;
    // The rows ticked in the list, as the camera names them.
    virtual QStringList tickedEntries() const = 0;
    virtual void showInfo(const QString& text) = 0;
    virtual void showError(const QString& text) = 0;
    virtual void setListNote(const QString& text) = 0;
    // Asks for the file to write, suggesting one; chosen follows only an answer.
    virtual void askExportFile(const QString& suggested, std::function<void(const QString&)> chosen) = 0;
    // The progress with a Cancel that calls cancel; it stays until hideExportProgress.
    virtual void showExportProgress(std::function<void()> cancel) = 0;
    virtual void exportProgress(int permille, const QString& name) = 0;
    virtual void hideExportProgress() = 0;
};

class ExportController final : public QObject
{
    Q_OBJECT
public:
    ExportController(ExportView& view, const CameraSession& session, QObject* parent = nullptr);
    // An export in progress goes with it, and is waited for.
    ~ExportController() override;

    // A ticked row is a video and nothing runs that the export must wait for.
    bool allowed() const;
    // Asks for the file, then exports into it.
    void exportTicked();
    // An export is on its way.
    bool running() const { return !m_job.isNull(); }
    // Stops the export and waits for it, so that nothing half-written is left under its file.
    void stop();

private:
    struct TickedVideos
    {
        QStringList saved; // the local files of the ticked videos found in the download folder
        int unsaved = 0;   // ticked videos not found there
        QString day;       // of the first saved one
    };
    TickedVideos tickedVideos() const;
    void start(const QString& file);
    void onFinished(const ExportPlan& plan, const QString& target, const ExportOutcome& outcome);

    ExportView& m_view;
    const CameraSession& m_session;
    QPointer<ExportJob> m_job; // in progress
};

} // namespace camsd
