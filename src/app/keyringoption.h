#pragma once
// The window's "Password in keyring" box: it keeps the camera's password in the desktop's keyring
// instead of the settings file, moving it there and back through the keyring's jobs, never waiting
// for one. Where there is no keyring, the box unticks itself and the password stays in the file.
#include "settings/keyring.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLineEdit;
class QTimer;

namespace camsd {

struct Settings;

class KeyringOption final : public QObject
{
    Q_OBJECT
public:
    struct Controls
    {
        QCheckBox* box;
        QLineEdit* address;
        QLineEdit* user;
        QLineEdit* password;
    };
    // note tells the user what came of it, in the window's language, and log keeps the keyring's
    // own words; store writes the settings file at once.
    KeyringOption(std::unique_ptr<Keyring> keyring, const Controls& controls,
                  std::function<void(const QString&)> note, std::function<void(const QString&)> log,
                  std::function<void()> store, QObject* parent);
    ~KeyringOption() override;

    // After the settings were read into the fields: ticks the box, and fetches the password when
    // the file left it to the keyring, or moves it there when the file still holds it.
    void load(const Settings& loaded);
    // The settings as they are to be written: without the password once the keyring holds it.
    void prepareToStore(Settings& s) const;
    // The password the settings left to the keyring is still being read.
    bool reading() const { return !m_read.isNull(); }

private:
    struct Entry
    {
        QString name;
        QString password;
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    Entry wanted() const;
    void onBoxClicked(bool ticked);
    // Brings the keyring to what the box and fields ask for, one job at a time.
    void sync();
    void remove(const QString& name);
    // A job started: a keyring that takes long to answer is said to be awaited.
    void await(KeyringJob* job);
    // The answer came: what it says, worded from its kind, and the keyring's own words to the log.
    void noteFailure(const QString& sentence, const Error& error);

    std::unique_ptr<Keyring> m_keyring;
    Controls m_controls;
    std::function<void(const QString&)> m_note;
    std::function<void(const QString&)> m_log;
    std::function<void()> m_store;
    QTimer* m_waiting;           // until a job's answer is said to be awaited
    bool m_waitingSaid = false;  // the note says so now
    QPointer<KeyringJob> m_read; // of start-up
    QPointer<KeyringJob> m_job;  // a write or removal under way
    std::optional<Entry> m_held; // what the keyring is known to hold for this window
    QString m_remove;            // the name the box's untick asks to remove
};

} // namespace camsd
