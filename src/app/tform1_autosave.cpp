// The daily auto-save of the window: about a second after it is armed, yesterday's recordings
// are listed, all ticked and handed to the batch download into their day folder.
#include "app/tform1.h"

#include "automation/dayfetch.h"
#include "camera/address.h"
#include "platform/busycursor.h"
#include "settings/folders.h"
#include "transfer/batch.h"
#include "transfer/webcopy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace camsd {

void TForm1::setUpAutoSave()
{
    bindHandler(auto_Timer, &QTimer::timeout, &TForm1::auto_TimerTimer);
    bindHandler(AdvGlowButton2, &QPushButton::clicked, &TForm1::AdvGlowButton2Click);
}

void TForm1::auto_TimerTimer()
{
    TodayKey = todayKey(*clock_);
    YesterdayKey = yesterdayKey(*clock_);
    if (YesterdayKey < TodayKey) {
        // One arming gives at most one run.
        auto_Timer->stop();
        AdvGlowButton2Click();
    }
}

void TForm1::AdvGlowButton2Click()
{
    BusyCursor cursor;
    // Until the batch is handed over, an end of the run (early return or error) must not leave
    // the auto-close rule armed for a later download.
    bool handedOver = false;
    struct EndOfRun
    {
        TForm1* form;
        const bool& handedOver;
        ~EndOfRun()
        {
            if (!handedOver) {
                form->AutoRunActive = false;
            }
        }
    } endOfRun{this, handedOver};

    AutoDayKey = YesterdayKey;
    YesterdayKey = dayIndexPath(AutoDayKey);
    const QString indexCopy = WorkDir + u"recdata.db"_s;
    QFile::remove(indexCopy);

    TransferRequest login;
    login.user = User_AdvEdit->text();
    login.password = PW_AdvEdit->text();
    const FetchResult fetched =
        fetchFile(*WebCopy1, login, {downloadAddress(IPURL_AdvEdit->text(), YesterdayKey), WorkDir, {}});
    // Only yesterday's recordings are saved: without yesterday's index the rows in the list belong
    // to another day, and a copy that was not fetched now may be an older one.
    if (!fetched.ok || !QFileInfo::exists(indexCopy)) {
        return;
    }
    LoadDayIndex();
    AutoRunActive = true;

    const QString directory = withTrailingSeparator(AdvDirectoryEdit1->text());
    AdvDirectoryEdit1->setText(directory);
    const QString dayFolder = directory + AutoDayKey;
    // A folder text that is not an absolute path would put the day folder wherever the process
    // happens to be: it is refused like a folder that cannot be made, also when such a day
    // folder happens to be there (the Download refuses it as well).
    const bool usable = isUsableDownloadFolder(directory);
    if (usable && QFileInfo(dayFolder).isDir()) {
        cursor.restore();
        if (!messages_->question(this, u"Verzeichnis "_s + dayFolder +
                                           u" existiert bereits, Download trotzdem starten ?"_s)) {
            return;
        }
    } else if (!usable || !QDir().mkdir(dayFolder)) {
        throw std::runtime_error((u"Cannot create \""_s + dayFolder + u"\" !"_s).toStdString());
    }
    QCoreApplication::processEvents();

    Selection->setChecked(0, true);
    HTMLCheckList1CheckClick(0);
    // A day without recordings gives a batch without items, whose end no completion reports.
    const bool batchHasItems = !Selection->checkedRows().isEmpty();
    Download_AdvGlowButtonClick();
    handedOver = batchHasItems;
}

} // namespace camsd
