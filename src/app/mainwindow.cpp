#include "app/mainwindow.h"

#include "app/keyringoption.h"
#include "app/windowsize.h"
#include "automation/autoclear.h"
#include "automation/dayfetch.h"
#include "automation/settingsprofile.h"
#include "camera/address.h"
#include "catalogue/selection.h"
#include "common/cardnames.h"
#include "common/paths.h"
#include "platform/causetext.h"
#include "platform/certificatetrust.h"
#include "platform/checklist.h"
#include "platform/desktopfont.h"
#include "platform/directoryedit.h"
#include "platform/gapcheckbox.h"
#include "platform/gradientlabel.h"
#include "platform/ownpage.h"
#include "platform/palettecolours.h"
#include "platform/pictureview.h"
#include "platform/progressdialog.h"
#include "platform/returnkey.h"
#include "platform/tickbox.h"
#include "platform/timelinestrip.h"
#include "settings/folders.h"
#include "settings/settings.h"
#include "transfer/webcopy.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpinBox>
#include <QSslCertificate>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <chrono>
#include <utility>

using namespace Qt::StringLiterals;

namespace camsd {

void MainWindow::initialise()
{
    m_list.selection->reset();
    loadSettings();
    // No camera is contacted before a click; until then the pane tells how to begin: at the first
    // start, or without an address, where to type it, and with one, what to click.
    const bool cameraSet = QFileInfo::exists(settingsFilePath(m_folders.config)) &&
                           !m_fields.addressField->text().trimmed().isEmpty();
    m_panes.listingPane->navigate(ownPageAddress(cameraSet ? cameraSetPageHtml() : startPageHtml()));
    refreshProfile();
    // A clean-up that failed is looked into before any run saves into the folder.
    runAutoClear([this] { armAutoSave(); });
}

void MainWindow::bindSettings()
{
    m_settings.password = m_fields.passwordField->text();
    m_settings.url = m_fields.addressField->text();
    m_settings.userName = m_fields.userField->text();
    m_settings.directory = m_fields.folderField->text();
    m_settings.lastDay = m_options.autoSaveBox->isChecked();
    m_settings.autoClose = m_options.autoCloseBox->isChecked();
    m_settings.autoClear = m_options.autoClearBox->isChecked();
    m_settings.clearDays = m_options.clearDaysField->value();
    m_settings.aviJpg = m_options.snapshotModeBox->isChecked();
    // The session's profile follows the fields as they change, not as a run reads them.
    for (const auto& [field, value] :
         {std::pair{m_fields.addressField, &Settings::url},
          std::pair{m_fields.userField, &Settings::userName},
          std::pair{m_fields.passwordField, &Settings::password},
          std::pair{static_cast<QLineEdit*>(m_fields.folderField), &Settings::directory}}) {
        connect(field, &QLineEdit::textChanged, this, [this, value](const QString& text) {
            m_settings.*value = text;
            refreshProfile();
        });
    }
    for (const auto& [box, value] :
         {std::pair{m_options.autoSaveBox, &Settings::lastDay},
          std::pair{m_options.autoCloseBox, &Settings::autoClose},
          std::pair<QCheckBox*, bool Settings::*>{m_options.autoClearBox, &Settings::autoClear},
          std::pair{m_options.snapshotModeBox, &Settings::aviJpg}}) {
        connect(box, &QCheckBox::toggled, this, [this, value](bool on) { m_settings.*value = on; });
    }
    connect(m_options.clearDaysField, &QSpinBox::valueChanged, this,
            [this](int days) { m_settings.clearDays = days; });
}

void MainWindow::storeSettings()
{
    Settings s = m_settings;
    m_keyringOption->prepareToStore(s);
    // A failure is silent: the window closes all the same.
    writeSettings(settingsFilePath(m_folders.config), s);
}

void MainWindow::loadSettings()
{
    const QString file = settingsFilePath(m_folders.config);
    const SettingsRead read = readSettings(file, defaultDownloadFolder(m_folders));
    if (read.error.failed()) {
        // The fields keep their values.
        m_keyringOption->load(m_settings);
        setListNote(tr("The settings file %1 could not be read: %2").arg(file, read.error.detail));
        return;
    }
    m_settings = read.values;
    m_settings.clearDays = *clearDays(read, ClearRule::Clamp);
    const Settings& s = m_settings;
    m_fields.passwordField->setText(s.password);
    m_fields.addressField->setText(s.url);
    m_fields.userField->setText(s.userName);
    m_fields.folderField->setText(s.directory);
    m_options.autoSaveBox->setChecked(s.lastDay);
    m_options.autoCloseBox->setChecked(s.autoClose);
    m_options.autoClearBox->setChecked(s.autoClear);
    m_options.clearDaysField->setValue(s.clearDays);
    m_options.snapshotModeBox->setChecked(s.aviJpg);
    m_keyringOption->load(s);
    updatePreviewCaption();
    if (!read.wrong.isEmpty()) {
        setListNote(tr("The settings file %1: %2").arg(file, read.wrong.join(u"; "_s)));
    }
}

void MainWindow::trustCamera(const QUrl& url, const QSslCertificate& certificate,
                             const std::function<void(bool)>& answer)
{
    askCameraTrust(*m_messages, this, url.adjusted(QUrl::RemoveUserInfo).authority(), certificate,
                   {m_settings.caCert, m_settings.pinnedKey},
                   [this, answer](const std::optional<QString>& pinnedKey) {
                       if (pinnedKey && *pinnedKey != m_settings.pinnedKey) {
                           m_settings.pinnedKey = *pinnedKey;
                           refreshProfile();
                           storeSettings();
                       }
                       answer(pinnedKey.has_value());
                   });
}

void MainWindow::updatePreviewCaption()
{
    m_buttons.previewButton->setText(m_settings.aviJpg ? tr("Show JPG") : tr("Play AVI"));
}

void MainWindow::showCredits()
{
    m_panes.listingPane->navigate(m_creditAddress);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    const bool downloading = m_transfers->cameraOwned();
    if (!m_transfers->quitting() && (downloading || m_export->running())) {
        // A run left going behind a hidden window would keep the process, and what was clicked
        // meanwhile, alive long after the user meant to quit.
        event->ignore();
        if (m_settings.autoClose) {
            stopAndQuit();
        } else if (!std::exchange(m_askingToQuit, true)) {
            const QString question =
                downloading ? tr("Stop the download and quit?") : tr("Stop the export and quit?");
            m_messages->question(this, question, std::chrono::seconds(0),
                                 [window = QPointer<MainWindow>(this)](MessageBoxes::Answer answer) {
                                     if (MainWindow* w = window.data()) {
                                         w->m_askingToQuit = false;
                                         if (answer != MessageBoxes::Answer::No) {
                                             w->stopAndQuit();
                                         }
                                     }
                                 });
        }
        return;
    }
    if (m_session->busy()) {
        event->ignore(); // the cancelled run has not ended yet: the transfers close at its end
        return;
    }
    m_export->stop();
    storeSettings();
    // The dialog and any box are windows of their own: one left shown would keep the program.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != this && top->isVisible() && isAncestorOf(top)) {
            top->close();
        }
    }
    QWidget::closeEvent(event);
}

void MainWindow::stopAndQuit()
{
    m_transfers->quit();
    m_autoSave->cancel();
    // Waited for here: its file and its temporary one are gone before the window is.
    m_export->stop();
    m_transfers->cancelAll();
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    // The dialog need not have the keyboard when its run starts: Escape then reaches the window,
    // and means there what it means in the dialog.
    if (event->key() == Qt::Key_Escape && m_transfers->cameraOwned()) {
        // Not the failures a download left on show behind a preview: they are kept for Retry failed.
        for (ProgressDialog* dialog : {m_dialogs.progress, m_dialogs.previewProgress}) {
            if (!dialog->showsFailures()) {
                dialog->reject();
            }
        }
        m_transfers->cancelWait();
        m_autoSave->cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MainWindow::onCancelled()
{
    m_autoSave->cancel();
    // The hourglass of a preview or auto-save in progress turns to the arrow; its owner still
    // takes it back.
    if (QGuiApplication::overrideCursor() != nullptr) {
        QGuiApplication::changeOverrideCursor(Qt::ArrowCursor);
    }
}

Login MainWindow::cameraLogin() const
{
    return m_typedLogin.value_or(Login{m_fields.userField->text(), m_fields.passwordField->text()});
}

void MainWindow::refreshProfile()
{
    ProfileOverrides overrides;
    if (m_typedLogin) {
        overrides.user = m_typedLogin->user;
        overrides.password = m_typedLogin->password;
    }
    // The default folder is the program's own and is made on first use.
    overrides.ownFolder = defaultDownloadFolder(m_folders);
    overrides.workDir = m_folders.cache;
    overrides.limits = m_limits;
    overrides.keepFree = DefaultKeepFree;
    m_session->setProfile(profileFrom(m_settings, overrides));
}

void MainWindow::useTypedLogin(const Login& login)
{
    m_typedLogin = login;
    refreshProfile();
    m_panes.listingPane->setLogin(login);
    m_panes.livePane->setLogin(login);
}

void MainWindow::showCard()
{
    m_panes.liveFrame->hide();
    m_panes.pictureView->hide();
    m_panes.listingPane->setLogin(cameraLogin());
    m_listing->showCard(showSdAddress(m_fields.addressField->text()));
}

void MainWindow::showCamera()
{
    m_panes.liveFrame->show();
    m_panes.livePane->setLogin(cameraLogin());
    m_panes.livePane->navigate(showCamAddress(m_fields.addressField->text()));
}

void MainWindow::onListingLoaded()
{
    m_listing->onListingLoaded();
}

void MainWindow::loadDayIndex()
{
    m_listing->loadDayIndex();
}

void MainWindow::onRowChecked(int Index)
{
    const bool enabled = m_list.selection->checkClick(Index);
    m_buttons.downloadButton->setEnabled(enabled);
    m_buttons.previewButton->setEnabled(enabled);
}

void MainWindow::onRowPressed(Qt::KeyboardModifiers Shift)
{
    m_list.selection->mouseDown(m_list.recordingList->itemIndex(), Shift.testFlag(Qt::ShiftModifier));
}

void MainWindow::tickSpan(const QList<int>& rows)
{
    for (const int row : rows) {
        m_list.selection->setChecked(row, true);
    }
    if (!rows.isEmpty()) {
        onRowChecked(rows.constLast());
    }
}

void MainWindow::download()
{
    m_transfers->download();
}

QString MainWindow::pictureCaption(int row) const
{
    const QList<int> ticked = m_list.selection->checkedRows();
    return tr("%1 (%2 of %3)")
        .arg(QFileInfo(m_list.selection->text(row)).fileName())
        .arg(ticked.indexOf(row) + 1)
        .arg(ticked.size());
}

void MainWindow::onAutoSaveTimer()
{
    m_autoSave->onTimer();
}

void MainWindow::runAutoClear(const std::function<void()>& whenDone)
{
    if (!m_settings.autoClear) {
        whenDone();
        return;
    }
    const int days = m_settings.clearDays;
    const QDate today = m_clock->now().date();
    // The user sees the completed folder text also when the clean-up then fails.
    const QString directory = withTrailingSeparator(m_settings.directory);
    m_fields.folderField->setText(directory);
    // Held while the folders go, as the command line's clear holds it: a run saving into a day
    // folder must not see it vanish. A folder that is not there has nothing to clear.
    FolderLock lock(directory);
    const LockState state = QFileInfo(directory).isDir() ? lock.tryLock() : LockState::Held;
    if (state == LockState::Busy) {
        // Another run saves there now; the next start clears.
        setListNote(tr("Auto clear skipped: another run is saving into %1.")
                        .arg(QDir::toNativeSeparators(directory)));
        whenDone();
        return;
    }
    if (state == LockState::Failed) {
        m_log.append(u"auto clear skipped: "_s + lock.errorString());
        setListNote(
            tr("Auto clear skipped: the download folder cannot be locked: %1").arg(lock.errorString()));
        whenDone();
        return;
    }
    // Into the desktop's trash: a tick made by mistake removes at once, and must cost nothing.
    AutoClearJob* job =
        AutoClearJob::clear({directory, days, today, false, ClearWay::Trash}, this, std::move(lock));
    connect(job, &AutoClearJob::finished, this, [this, whenDone](const ClearResult& result) {
        if (result.error.kind == Error::Kind::ClearFailed) {
            report(result.error);
            return;
        }
        showCleared(result.report);
        whenDone();
    });
}

// Said without a box: the clean-up also runs at start, with no one there.
void MainWindow::showCleared(const AutoClearReport& report)
{
    const QString& directory = report.directory;
    QStringList lines;
    QStringList trashed;
    QStringList removed;
    for (const QString& folder : report.removed) {
        const bool toTrash = report.trashed.contains(folder);
        (toTrash ? trashed : removed) << QFileInfo(folder).fileName();
        m_log.append(
            (toTrash ? u"auto clear moved %1 to the trash"_s : u"auto clear removed %1"_s).arg(folder));
    }
    if (!trashed.isEmpty()) {
        lines << tr("Auto clear moved %1 from %2 to the trash").arg(trashed.join(u", "_s), directory);
    }
    if (!removed.isEmpty()) {
        lines << tr("Auto clear removed %1 from %2").arg(removed.join(u", "_s), directory);
    }
    for (const AutoClearFailure& f : report.failed) {
        lines << tr("Auto clear could not clear %1: %2").arg(f.folder, f.reason);
    }
    if (!report.recordFailure.isEmpty()) {
        lines << tr("Auto clear could not note the days cleared, so a sync would fetch them again: %1")
                     .arg(report.recordFailure);
    }
    if (!lines.isEmpty()) {
        setListNote(lines.join(u'\n'));
    }
}

void MainWindow::armAutoSave()
{
    m_autoSave->arm(m_settings.lastDay);
}

QString MainWindow::listNote() const
{
    return m_list.note->isHidden() ? QString() : m_list.note->text();
}

} // namespace camsd
