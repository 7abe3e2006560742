<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>QMessageBox</name>
    <message numerus="yes">
        <source>Yes in %n second(s) unless answered.</source>
        <translation>
            <numerusform>Ja in %n Sekunde, wenn niemand antwortet.</numerusform>
            <numerusform>Ja in %n Sekunden, wenn niemand antwortet.</numerusform>
        </translation>
    </message>
    <message>
        <source>Trust this camera</source>
        <translation>Dieser Kamera vertrauen</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Login</source>
        <translation>Anmeldung</translation>
    </message>
    <message>
        <source>%1 asks for a login.</source>
        <translation>%1 verlangt eine Anmeldung.</translation>
    </message>
    <message>
        <source>%1 asks for a login (%2).</source>
        <translation>%1 verlangt eine Anmeldung (%2).</translation>
    </message>
    <message>
        <source>The camera refused the stored login.</source>
        <translation>Die Kamera hat die gespeicherte Anmeldung abgelehnt.</translation>
    </message>
    <message>
        <source>The camera at %1 asked for a user name and password. The login was cancelled, so the camera showed nothing.</source>
        <translation>Die Kamera unter %1 hat nach Benutzername und Passwort gefragt. Die Anmeldung wurde abgebrochen, daher zeigt die Kamera nichts an.</translation>
    </message>
    <message>
        <source>Set the camera&apos;s user name and password in the window&apos;s options, then show the page again.</source>
        <translation>Tragen Sie Benutzername und Passwort der Kamera in den Einstellungen des Fensters ein und zeigen Sie die Seite dann erneut an.</translation>
    </message>
    <message>
        <source>Login cancelled</source>
        <translation>Anmeldung abgebrochen</translation>
    </message>
    <message>
        <source>User name</source>
        <translation>Benutzername</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>The camera refused the login you typed.</source>
        <translation>Die Kamera hat die eingegebene Anmeldung abgelehnt.</translation>
    </message>
</context>
<context>
    <name>camsd::AutoSaveController</name>
    <message>
        <source>The folder %1 exists already; start the download all the same?</source>
        <translation>Verzeichnis %1 existiert bereits, Download trotzdem starten ?</translation>
    </message>
    <message>
        <source>no camera address: type it into &quot;%1&quot;</source>
        <translation>keine Kameraadresse: in „%1“ eingeben</translation>
    </message>
    <message>
        <source>Auto save: %1</source>
        <translation>Automatisches Speichern: %1</translation>
    </message>
    <message>
        <source>Cannot create &quot;%1&quot; !</source>
        <translation>&quot;%1&quot; kann nicht angelegt werden !</translation>
    </message>
    <message>
        <source>Auto save of %1 failed: %2</source>
        <translation>Automatisches Speichern von %1 fehlgeschlagen: %2</translation>
    </message>
    <message numerus="yes">
        <source>%n file(s) could not be saved</source>
        <translation>
            <numerusform>%n Datei konnte nicht gespeichert werden</numerusform>
            <numerusform>%n Dateien konnten nicht gespeichert werden</numerusform>
        </translation>
    </message>
    <message>
        <source>it was cancelled</source>
        <translation>es wurde abgebrochen</translation>
    </message>
</context>
<context>
    <name>camsd::CauseText</name>
    <message>
        <source>%1 bytes</source>
        <translation>%1 Bytes</translation>
    </message>
    <message>
        <source>%1 KB</source>
        <translation>%1 KB</translation>
    </message>
    <message>
        <source>%1 MB</source>
        <translation>%1 MB</translation>
    </message>
    <message>
        <source>%1 GB</source>
        <translation>%1 GB</translation>
    </message>
    <message>
        <source>the camera did not answer</source>
        <translation>die Kamera hat nicht geantwortet</translation>
    </message>
    <message>
        <source>the camera did not answer in time</source>
        <translation>die Kamera hat nicht rechtzeitig geantwortet</translation>
    </message>
    <message>
        <source>the connection broke before the file began</source>
        <translation>die Verbindung brach ab, bevor die Datei begann</translation>
    </message>
    <message>
        <source>the connection broke after %1</source>
        <translation>die Verbindung brach nach %1 ab</translation>
    </message>
    <message>
        <source>the connection broke after %1 of %2</source>
        <translation>die Verbindung brach nach %1 von %2 ab</translation>
    </message>
    <message numerus="yes">
        <source>too slow: under %1/s for %n s</source>
        <translation>
            <numerusform>zu langsam: %n s lang unter %1/s</numerusform>
            <numerusform>zu langsam: %n s lang unter %1/s</numerusform>
        </translation>
    </message>
    <message>
        <source>too slow: under %1/s on average</source>
        <translation>zu langsam: im Mittel unter %1/s</translation>
    </message>
    <message>
        <source>the file changed on the camera while it was saved</source>
        <translation>die Datei hat sich auf der Kamera beim Speichern geändert</translation>
    </message>
    <message>
        <source>the camera sent something other than the file asked for</source>
        <translation>die Kamera hat etwas anderes als die verlangte Datei gesendet</translation>
    </message>
    <message>
        <source>the file is larger than %1, the most taken for it</source>
        <translation>die Datei ist größer als %1, das Höchstmaß für sie</translation>
    </message>
    <message>
        <source>the disk is nearly full (%1 free)</source>
        <translation>der Datenträger ist fast voll (%1 frei)</translation>
    </message>
    <message>
        <source>no folder to save it in</source>
        <translation>kein Verzeichnis zum Speichern</translation>
    </message>
    <message>
        <source>%1 cannot be written</source>
        <translation>%1 kann nicht geschrieben werden</translation>
    </message>
    <message>
        <source>the camera&apos;s name for it cannot be a file name here</source>
        <translation>ihr Name von der Kamera taugt hier nicht als Dateiname</translation>
    </message>
    <message>
        <source>the transfer failed (camsd.log tells why)</source>
        <translation>die Übertragung ist fehlgeschlagen (camsd.log nennt den Grund)</translation>
    </message>
    <message numerus="yes">
        <source>the camera sent no data for %n s</source>
        <translation>
            <numerusform>die Kamera hat %n s lang keine Daten gesendet</numerusform>
            <numerusform>die Kamera hat %n s lang keine Daten gesendet</numerusform>
        </translation>
    </message>
    <message>
        <source>the camera&apos;s certificate is self-signed and not trusted</source>
        <translation>das Zertifikat der Kamera ist selbst signiert und nicht vertrauenswürdig</translation>
    </message>
    <message>
        <source>the camera&apos;s certificate cannot be checked</source>
        <translation>das Zertifikat der Kamera lässt sich nicht prüfen</translation>
    </message>
    <message>
        <source>the camera&apos;s certificate is not the one trusted for it</source>
        <translation>das Zertifikat der Kamera ist nicht das, dem für sie vertraut wird</translation>
    </message>
    <message>
        <source>the camera speaks HTTPS: use %1</source>
        <translation>die Kamera spricht HTTPS: %1 verwenden</translation>
    </message>
    <message>
        <source>The page&apos;s source could not be read from the browser.</source>
        <translation>Der Quelltext der Seite konnte nicht aus dem Browser gelesen werden.</translation>
    </message>
    <message>
        <source>the camera sent a page instead of the index of %1</source>
        <translation>die Kamera hat statt des Index von %1 eine Seite gesendet</translation>
    </message>
    <message>
        <source>cannot fetch the index of %1: %2</source>
        <translation>der Index von %1 kann nicht geholt werden: %2</translation>
    </message>
    <message>
        <source>cannot list the snapshots of %1: %2</source>
        <translation>die Schnappschüsse von %1 können nicht aufgelistet werden: %2</translation>
    </message>
    <message>
        <source>the recordings of %1 could not be listed (camsd.log tells why)</source>
        <translation>die Aufnahmen von %1 konnten nicht aufgelistet werden (camsd.log nennt den Grund)</translation>
    </message>
</context>
<context>
    <name>camsd::CertificateTrust</name>
    <message>
        <source>The camera at %1 shows a certificate that nothing on this computer vouches for, as cameras that make their own do.

Its SHA-256 fingerprint:
%2

Trust this camera only if the fingerprint is the one the camera itself shows (its web page or its manual says where). The camera&apos;s key is then kept in the settings, and a camera with another key is refused.</source>
        <translation>Die Kamera unter %1 zeigt ein Zertifikat, für das auf diesem Computer nichts bürgt, wie bei Kameras, die ihr eigenes erstellen.

Sein SHA-256-Fingerabdruck:
%2

Vertrauen Sie dieser Kamera nur, wenn der Fingerabdruck der ist, den die Kamera selbst zeigt (ihre Webseite oder ihr Handbuch sagt, wo). Der Schlüssel der Kamera wird dann in den Einstellungen behalten, und eine Kamera mit einem anderen Schlüssel wird abgewiesen.</translation>
    </message>
</context>
<context>
    <name>camsd::DirectoryEdit</name>
    <message>
        <source>Choose the folder</source>
        <translation>Verzeichnis wählen</translation>
    </message>
    <message>
        <source>Select Directory</source>
        <translation>Verzeichnis auswählen</translation>
    </message>
</context>
<context>
    <name>camsd::ExportController</name>
    <message numerus="yes">
        <source>Not saved in the download folder yet: %n of the ticked recordings. Download them first, then export.</source>
        <translation>
            <numerusform>Noch nicht im Download-Ordner gespeichert: %n der angehakten Aufnahmen. Laden Sie sie zuerst herunter, dann exportieren Sie.</numerusform>
            <numerusform>Noch nicht im Download-Ordner gespeichert: %n der angehakten Aufnahmen. Laden Sie sie zuerst herunter, dann exportieren Sie.</numerusform>
        </translation>
    </message>
    <message>
        <source>No ticked recording tells its time in its name: nothing to export.</source>
        <translation>Keine angehakte Aufnahme nennt ihre Zeit im Namen: nichts zu exportieren.</translation>
    </message>
    <message>
        <source>Export cancelled: nothing written</source>
        <translation>Export abgebrochen: nichts geschrieben</translation>
    </message>
    <message>
        <source>The export failed, nothing was written: %1</source>
        <translation>Der Export ist fehlgeschlagen, nichts wurde geschrieben: %1</translation>
    </message>
    <message>
        <source>Wrote %1</source>
        <translation>Geschrieben: %1</translation>
    </message>
    <message numerus="yes">
        <source>%n recording(s), %1 s, %2 frames</source>
        <translation>
            <numerusform>%n Aufnahme, %1 s, %2 Bilder</numerusform>
            <numerusform>%n Aufnahmen, %1 s, %2 Bilder</numerusform>
        </translation>
    </message>
    <message>
        <source>Sound converted from %1 to %2</source>
        <translation>Ton umgewandelt von %1 in %2</translation>
    </message>
    <message>
        <source>Gap of %1 between %2 and %3</source>
        <translation>Lücke von %1 zwischen %2 und %3</translation>
    </message>
    <message>
        <source>Left out %1: the recording before it covers its time</source>
        <translation>%1 ausgelassen: die Aufnahme davor deckt ihre Zeit ab</translation>
    </message>
    <message>
        <source>Left out %1: %2</source>
        <translation>%1 ausgelassen: %2</translation>
    </message>
    <message>
        <source>Another run is saving into %1: export once it is done.</source>
        <translation>Ein anderer Lauf speichert in %1: exportieren Sie, wenn er fertig ist.</translation>
    </message>
</context>
<context>
    <name>camsd::HtmlCheckList</name>
    <message>
        <source>&lt;b&gt;&lt;u&gt;Select all&lt;/u&gt;&lt;/b&gt;</source>
        <translation>&lt;b&gt;&lt;u&gt;Alle auswählen&lt;/u&gt;&lt;/b&gt;</translation>
    </message>
</context>
<context>
    <name>camsd::HttpStatus</name>
    <message>
        <source>the camera refused the user name or password</source>
        <translation>die Kamera hat Benutzername oder Passwort abgelehnt</translation>
    </message>
    <message>
        <source>the camera forbids it</source>
        <translation>die Kamera verweigert es</translation>
    </message>
    <message>
        <source>not on the camera</source>
        <translation>nicht auf der Kamera</translation>
    </message>
    <message>
        <source>the camera cannot send the part asked for</source>
        <translation>die Kamera kann den verlangten Teil nicht senden</translation>
    </message>
    <message>
        <source>the camera is busy</source>
        <translation>die Kamera ist beschäftigt</translation>
    </message>
    <message>
        <source>the camera failed to answer</source>
        <translation>die Kamera konnte nicht antworten</translation>
    </message>
    <message>
        <source>the camera sends it elsewhere</source>
        <translation>die Kamera verweist woandershin</translation>
    </message>
    <message>
        <source>the camera refused the request</source>
        <translation>die Kamera hat die Anfrage abgelehnt</translation>
    </message>
    <message>
        <source>%1 (HTTP status %2)</source>
        <translation>%1 (HTTP-Status %2)</translation>
    </message>
    <message>
        <source>%1 to %2</source>
        <translation>%1 nach %2</translation>
    </message>
</context>
<context>
    <name>camsd::KeyringOption</name>
    <message>
        <source>no keyring is available</source>
        <translation>kein Schlüsselbund verfügbar</translation>
    </message>
    <message>
        <source>The keyring holds no password for %1: type it in the Password field.</source>
        <translation>Der Schlüsselbund enthält kein Passwort für %1: bitte im Feld Passwort eingeben.</translation>
    </message>
    <message>
        <source>The password could not be read from the keyring: %1. Type it in the Password field.</source>
        <translation>Das Passwort konnte nicht aus dem Schlüsselbund gelesen werden: %1. Bitte im Feld Passwort eingeben.</translation>
    </message>
    <message>
        <source>The password could not be removed from the keyring: %1</source>
        <translation>Das Passwort konnte nicht aus dem Schlüsselbund entfernt werden: %1</translation>
    </message>
    <message>
        <source>The keyring cannot keep the password (%1): it stays in the settings file.</source>
        <translation>Der Schlüsselbund kann das Passwort nicht aufbewahren (%1): es bleibt in der Einstellungsdatei.</translation>
    </message>
    <message>
        <source>the keyring is locked</source>
        <translation>der Schlüsselbund ist gesperrt</translation>
    </message>
    <message>
        <source>the keyring refused access</source>
        <translation>der Schlüsselbund hat den Zugriff verweigert</translation>
    </message>
    <message>
        <source>the keyring did not answer</source>
        <translation>der Schlüsselbund hat nicht geantwortet</translation>
    </message>
    <message>
        <source>the keyring failed (camsd.log tells why)</source>
        <translation>der Schlüsselbund ist gescheitert (camsd.log nennt den Grund)</translation>
    </message>
    <message>
        <source>Waiting for the keyring to answer…</source>
        <translation>Warte auf die Antwort des Schlüsselbunds …</translation>
    </message>
</context>
<context>
    <name>camsd::ListingController</name>
    <message>
        <source>The camera has no card listing at /sd or /sd/: is a card in it?</source>
        <translation>Die Kamera zeigt unter /sd und /sd/ keine Karte: steckt eine Karte in ihr?</translation>
    </message>
    <message>
        <source>its link %1 leaves the camera</source>
        <translation>sein Link %1 führt von der Kamera weg</translation>
    </message>
    <message>
        <source>The day index could not be fetched: %1</source>
        <translation>Der Tagesindex konnte nicht geholt werden: %1</translation>
    </message>
    <message>
        <source>The camera is trusted now: show its page again.</source>
        <translation>Der Kamera wird jetzt vertraut: ihre Seite erneut anzeigen.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is ticked: the list shows the pictures this page links to, and it links none. Open the day&apos;s images000 folder, or untick &quot;%1&quot; for the videos.</source>
        <translation>&quot;%1&quot; ist angehakt: die Liste zeigt die Bilder dieser Seite, und sie hat keine. Öffnen Sie den Ordner images000 des Tages, oder wählen Sie &quot;%1&quot; für Videos ab.</translation>
    </message>
    <message>
        <source>The camera sent a page in place of the day index: there is nothing to list.</source>
        <translation>Die Kamera hat statt des Tagesindex eine Seite geschickt: es gibt nichts aufzulisten.</translation>
    </message>
    <message>
        <source>Loading %1 ...</source>
        <translation>Lade %1 ...</translation>
    </message>
    <message>
        <source>Fetching the day&apos;s index from the camera ...</source>
        <translation>Hole den Tagesindex von der Kamera ...</translation>
    </message>
</context>
<context>
    <name>camsd::Main</name>
    <message>
        <source>Saves the recordings of a network camera&apos;s SD card.</source>
        <translation>Speichert die Aufnahmen der SD-Karte einer Netzwerkkamera.</translation>
    </message>
    <message>
        <source>Keep the settings, the index and preview files, the log and the downloads in DIR.</source>
        <translation>Einstellungen, Index- und Vorschaudateien, das Protokoll und die Downloads in VERZ ablegen.</translation>
    </message>
    <message>
        <source>Unexpected argument &apos;%1&apos;.</source>
        <translation>Unerwartetes Argument &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>DIR</source>
        <translation>VERZ</translation>
    </message>
</context>
<context>
    <name>camsd::MainWindow</name>
    <message>
        <source>AVI/JPG download from Tarvonex IP-Cam&apos;s %1</source>
        <translation>AVI/JPG-Download von der Tarvonex IP-Cam %1</translation>
    </message>
    <message>
        <source>next</source>
        <translation>weiter</translation>
    </message>
    <message>
        <source>select files for download</source>
        <translation>Dateien für den Download auswählen</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>Ordner öffnen</translation>
    </message>
    <message>
        <source>Auto save last day</source>
        <translation>Vortag speichern</translation>
    </message>
    <message>
        <source>save all videos of the day before at start or on a click</source>
        <translation>speichern aller Videos des vorhergehenden Tages beim Start oder anklicken</translation>
    </message>
    <message>
        <source>Auto clear after                days</source>
        <translation>Löschen nach                Tagen</translation>
    </message>
    <message>
        <source>delete folders after -X- days</source>
        <translation>Verzeichnis nach -X- Tagen löschen</translation>
    </message>
    <message>
        <source>delete folders after x days</source>
        <translation>Verzeichnis nach x Tagen löschen</translation>
    </message>
    <message>
        <source>Auto close</source>
        <translation>Auto-Ende</translation>
    </message>
    <message>
        <source>always quit the program after the download.</source>
        <translation>Programm nach download immer beenden.</translation>
    </message>
    <message>
        <source>created by camsd developers</source>
        <translation>von camsd-Entwicklern</translation>
    </message>
    <message>
        <source>target folder for downloads</source>
        <translation>Ziel Verzeichnis für Downloads</translation>
    </message>
    <message>
        <source>Directory</source>
        <translation>Verzeichnis</translation>
    </message>
    <message>
        <source>enter a web address or IP address, port optional</source>
        <translation>Web-Adresse oder IP-Adresse eingeben, Port optional</translation>
    </message>
    <message>
        <source>URL or IP address : port</source>
        <translation>URL o. IP-Addr : Port</translation>
    </message>
    <message>
        <source>UserName</source>
        <translation>Benutzer</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Password in keyring</source>
        <translation>Passwort im Schlüsselbund</translation>
    </message>
    <message>
        <source>keep the password in the desktop&apos;s keyring, not in camsd.ini</source>
        <translation>das Passwort im Schlüsselbund des Desktops aufbewahren, nicht in camsd.ini</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>download all selected files</source>
        <translation>alle ausgewählten Dateien herunterladen</translation>
    </message>
    <message>
        <source>Play AVI</source>
        <translation>AVI abspielen</translation>
    </message>
    <message>
        <source>Play all selected files</source>
        <translation>alle ausgewählten Dateien abspielen</translation>
    </message>
    <message>
        <source>Show SD</source>
        <translation>SD zeigen</translation>
    </message>
    <message>
        <source>show files from SD-Card</source>
        <translation>Dateien der SD-Karte zeigen</translation>
    </message>
    <message>
        <source>Show Cam</source>
        <translation>Cam zeigen</translation>
    </message>
    <message>
        <source>show Cam</source>
        <translation>Kamerabild zeigen</translation>
    </message>
    <message>
        <source>AVI or JPG</source>
        <translation>AVI o. JPG</translation>
    </message>
    <message>
        <source>select videos or pictures</source>
        <translation>Videos oder Bilder selektieren</translation>
    </message>
    <message>
        <source>The settings file %1: %2</source>
        <translation>Die Einstellungsdatei %1: %2</translation>
    </message>
    <message>
        <source>The settings file %1 could not be read: %2</source>
        <translation>Die Einstellungsdatei %1 konnte nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>Show JPG</source>
        <translation>JPG zeigen</translation>
    </message>
    <message>
        <source>Auto clear could not clear %1: %2</source>
        <translation>Das automatische Löschen konnte %1 nicht leeren: %2</translation>
    </message>
    <message>
        <source>Camera pages</source>
        <translation>Seiten der Kamera</translation>
    </message>
    <message>
        <source>Live picture</source>
        <translation>Livebild</translation>
    </message>
    <message>
        <source>Snapshot</source>
        <translation>Schnappschuss</translation>
    </message>
    <message>
        <source>Recordings</source>
        <translation>Aufnahmen</translation>
    </message>
    <message>
        <source>Recordings by time of day</source>
        <translation>Aufnahmen nach Tageszeit</translation>
    </message>
    <message>
        <source>Days to keep</source>
        <translation>Tage behalten</translation>
    </message>
    <message>
        <source>Note on the list</source>
        <translation>Hinweis zur Liste</translation>
    </message>
    <message>
        <source>Type the camera&apos;s user name and password into the fields &quot;%1&quot; and &quot;%2&quot; at the bottom right of this window, then click &quot;%3&quot; or &quot;%4&quot; again.</source>
        <translation>Geben Sie den Benutzernamen und das Passwort der Kamera unten rechts in diesem Fenster in die Felder &quot;%1&quot; und &quot;%2&quot; ein und klicken Sie dann erneut auf &quot;%3&quot; oder &quot;%4&quot;.</translation>
    </message>
    <message>
        <source>Auto clear moved %1 from %2 to the trash</source>
        <translation>Automatisch in den Papierkorb verschoben: %1 aus %2</translation>
    </message>
    <message>
        <source>Auto clear removed %1 from %2</source>
        <translation>Automatisch gelöscht: %1 aus %2</translation>
    </message>
    <message>
        <source>%1 (%2 of %3)</source>
        <translation>%1 (%2 von %3)</translation>
    </message>
    <message>
        <source>Stop the download and quit?</source>
        <translation>Download abbrechen und beenden?</translation>
    </message>
    <message>
        <source>Auto clear skipped: another run is saving into %1.</source>
        <translation>Automatisches Löschen übersprungen: ein anderer Lauf speichert gerade in %1.</translation>
    </message>
    <message>
        <source>Auto clear skipped: the download folder cannot be locked: %1</source>
        <translation>Automatisches Löschen übersprungen: der Download-Ordner kann nicht gesperrt werden: %1</translation>
    </message>
    <message>
        <source>Auto clear could not note the days cleared, so a sync would fetch them again: %1</source>
        <translation>Das automatische Löschen konnte die gelöschten Tage nicht vermerken, ein Abgleich würde sie erneut holen: %1</translation>
    </message>
    <message>
        <source>Export ticked as one video...</source>
        <translation>Angehakte als ein Video exportieren ...</translation>
    </message>
    <message>
        <source>Export ticked as one video</source>
        <translation>Angehakte als ein Video exportieren</translation>
    </message>
    <message>
        <source>Exporting...</source>
        <translation>Wird exportiert ...</translation>
    </message>
    <message>
        <source>Exporting %1</source>
        <translation>Exportiere %1</translation>
    </message>
    <message>
        <source>Cancelling...</source>
        <translation>Wird abgebrochen ...</translation>
    </message>
    <message>
        <source>Video (*.mkv *.mp4)</source>
        <translation>Video (*.mkv *.mp4)</translation>
    </message>
    <message>
        <source>Opens the user guide in the window.</source>
        <translation>Öffnet die Anleitung im Fenster.</translation>
    </message>
    <message>
        <source>Stop the export and quit?</source>
        <translation>Export abbrechen und beenden?</translation>
    </message>
</context>
<context>
    <name>camsd::OwnPage</name>
    <message>
        <source>&quot;%1&quot;</source>
        <translation>„%1“</translation>
    </message>
    <message>
        <source>No camera shown yet</source>
        <translation>Noch keine Kamera gezeigt</translation>
    </message>
    <message>
        <source>To list the recordings on your camera&apos;s SD card, enter its address in %1 (such as 192.168.1.20, or 192.168.1.20:8080 with a port), the camera&apos;s user name in %2 and its password in %3, then click %4.</source>
        <translation>Um die Aufnahmen auf der SD-Karte Ihrer Kamera aufzulisten, tragen Sie ihre Adresse in %1 ein (etwa 192.168.1.20, oder 192.168.1.20:8080 mit einem Port), den Benutzernamen der Kamera in %2 und ihr Passwort in %3, und klicken Sie dann auf %4.</translation>
    </message>
    <message>
        <source>The card&apos;s days then show here. Open a day, tick the recordings you want in the list and click %1.</source>
        <translation>Hier erscheinen dann die Tage der Karte. Öffnen Sie einen Tag, haken Sie die gewünschten Aufnahmen in der Liste an und klicken Sie auf %1.</translation>
    </message>
    <message>
        <source>No camera at hand? camsd&apos;s source comes with a simulated camera and a demo card. In the source folder, run:</source>
        <translation>Keine Kamera zur Hand? Der Quelltext von camsd bringt eine simulierte Kamera mit einer Demo-Karte mit. Führen Sie im Quellordner aus:</translation>
    </message>
    <message>
        <source>The credit line below the list opens the user guide.</source>
        <translation>Die Zeile mit dem Hinweis auf die Entwickler unter der Liste öffnet das Benutzerhandbuch.</translation>
    </message>
    <message>
        <source>The camera is set</source>
        <translation>Die Kamera ist eingetragen</translation>
    </message>
    <message>
        <source>Click %1 to list the days on the camera&apos;s SD card, or %2 for its live picture.</source>
        <translation>Klicken Sie auf %1, um die Tage auf der SD-Karte der Kamera aufzulisten, oder auf %2 für ihr Livebild.</translation>
    </message>
</context>
<context>
    <name>camsd::ProgressDialog</name>
    <message>
        <source>File :</source>
        <translation>Datei :</translation>
    </message>
    <message>
        <source>Progress :</source>
        <translation>Fortschritt :</translation>
    </message>
    <message>
        <source>Transfer rate :</source>
        <translation>Übertragungsrate :</translation>
    </message>
    <message>
        <source>Estimated time left :</source>
        <translation>Verbleibende Zeit :</translation>
    </message>
    <message>
        <source>Elapsed time :</source>
        <translation>Vergangene Zeit :</translation>
    </message>
    <message>
        <source>%1 sec</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 minutes %2 sec</source>
        <translation>%1 min %2 s</translation>
    </message>
    <message>
        <source>Retry failed</source>
        <translation>Fehlgeschlagene wiederholen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Downloading ...</source>
        <translation>Download läuft ...</translation>
    </message>
    <message>
        <source>%1 of %2: </source>
        <translation>%1 von %2: </translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 von %2</translation>
    </message>
    <message>
        <source> (retry %1 of %2)</source>
        <translation> (Wiederholung %1 von %2)</translation>
    </message>
    <message>
        <source>%1/s</source>
        <translation>%1/s</translation>
    </message>
    <message>
        <source>item %1</source>
        <translation>Eintrag %1</translation>
    </message>
    <message>
        <source>Download finished with failures</source>
        <translation>Download mit Fehlern beendet</translation>
    </message>
    <message>
        <source>%1 of %2 saved, %3 failed</source>
        <translation>%1 von %2 gespeichert, %3 fehlgeschlagen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Cancelled: %1 of %2 saved</source>
        <translation>Abgebrochen: %1 von %2 gespeichert</translation>
    </message>
    <message numerus="yes">
        <source>no data for %1 s, trying again in %n s</source>
        <translation>
            <numerusform>seit %1 s keine Daten, neuer Versuch in %n s</numerusform>
            <numerusform>seit %1 s keine Daten, neuer Versuch in %n s</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>waiting, retry %1 of %2 in %n s</source>
        <translation>
            <numerusform>warte, Wiederholung %1 von %2 in %n s</numerusform>
            <numerusform>warte, Wiederholung %1 von %2 in %n s</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>waiting, trying again in %n s</source>
        <translation>
            <numerusform>warte, neuer Versuch in %n s</numerusform>
            <numerusform>warte, neuer Versuch in %n s</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>no data for %n s</source>
        <translation>
            <numerusform>seit %n s keine Daten</numerusform>
            <numerusform>seit %n s keine Daten</numerusform>
        </translation>
    </message>
    <message>
        <source>no data for %1 s, trying again</source>
        <translation>seit %1 s keine Daten, neuer Versuch</translation>
    </message>
</context>
<context>
    <name>camsd::Shell</name>
    <message>
        <source>&quot;%1&quot; cannot be played: no program is set up to open files of its type%2.

Install a video player, or choose one for AVI files in your file manager (right-click an .avi file, then Open With).</source>
        <translation>„%1“ kann nicht abgespielt werden: Kein Programm ist eingerichtet, um Dateien dieses Typs zu öffnen%2.

Installieren Sie einen Videoplayer oder wählen Sie in Ihrem Dateimanager einen für AVI-Dateien (Rechtsklick auf eine .avi-Datei, dann „Öffnen mit“).</translation>
    </message>
    <message>
        <source>No file manager of this desktop opened the folder %1.

Open it in a file manager of your choice; camsd.log holds the desktop&apos;s reason.</source>
        <translation>Kein Dateimanager dieses Desktops hat den Ordner %1 geöffnet.

Öffnen Sie es in einem Dateimanager Ihrer Wahl; camsd.log nennt den Grund des Desktops.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be played: its file %2 cannot be read.</source>
        <translation>„%1“ kann nicht abgespielt werden: Ihre Datei %2 kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be played: the desktop&apos;s player for it did not start.</source>
        <translation>„%1“ kann nicht abgespielt werden: Der Player des Desktops dafür ist nicht gestartet.</translation>
    </message>
</context>
<context>
    <name>camsd::TimelineStrip</name>
    <message>
        <source>%1 to %2</source>
        <translation>%1 bis %2</translation>
    </message>
    <message>
        <source>%1 the next day</source>
        <translation>%1 am nächsten Tag</translation>
    </message>
</context>
<context>
    <name>camsd::TransferController</name>
    <message>
        <source>Waiting for another run to finish saving into %1 ...</source>
        <translation>Warte, bis ein anderer Lauf das Speichern in %1 beendet ...</translation>
    </message>
    <message>
        <source>Busy: a download is running. Wait for its end, or cancel it.</source>
        <translation>Beschäftigt: ein Download läuft. Warten Sie sein Ende ab oder brechen Sie ihn ab.</translation>
    </message>
    <message>
        <source>%1 saved in %2</source>
        <translation>%1 gespeichert in %2</translation>
    </message>
    <message numerus="yes">
        <source>Cancelled: %n saved in %1</source>
        <translation>
            <numerusform>Abgebrochen: %n gespeichert in %1</numerusform>
            <numerusform>Abgebrochen: %n gespeichert in %1</numerusform>
        </translation>
    </message>
    <message>
        <source>its address would leave the camera</source>
        <translation>seine Adresse führt von der Kamera weg</translation>
    </message>
    <message>
        <source>The preview of %1 could not be fetched: %2</source>
        <translation>Die Vorschau von %1 konnte nicht geholt werden: %2</translation>
    </message>
    <message>
        <source>the download folder &quot;%1&quot; is not a full path. Choose it with the folder button.</source>
        <translation>der Download-Ordner &quot;%1&quot; ist kein vollständiger Pfad. Wählen Sie ihn mit dem Ordnerknopf.</translation>
    </message>
    <message>
        <source>the download folder %1 is not there, and camsd makes only its own default folder. Connect its drive or share, or choose another folder.</source>
        <translation>der Download-Ordner %1 ist nicht da, und camsd legt nur seinen eigenen Standardordner an. Verbinden Sie sein Laufwerk oder seine Freigabe, oder wählen Sie einen anderen Ordner.</translation>
    </message>
    <message>
        <source>the download folder %1 does not let you write in it.</source>
        <translation>in den Download-Ordner %1 dürfen Sie nicht schreiben.</translation>
    </message>
    <message>
        <source>something of that name is in the way in %1.</source>
        <translation>in %1 ist schon etwas dieses Namens im Weg.</translation>
    </message>
    <message>
        <source>%1 cannot be made: %2</source>
        <translation>%1 kann nicht angelegt werden: %2</translation>
    </message>
    <message>
        <source>Cannot create &quot;%1&quot; !</source>
        <translation>&quot;%1&quot; kann nicht angelegt werden !</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is ticked, and no ticked row is a picture: untick &quot;%1&quot; to play the videos.</source>
        <translation>&quot;%1&quot; ist angehakt, und keine angehakte Zeile ist ein Bild: wählen Sie &quot;%1&quot; ab, um die Videos abzuspielen.</translation>
    </message>
</context>
<context>
    <name>camsd::WebEnginePane</name>
    <message>
        <source>Loading %1 ...</source>
        <translation>Lade %1 ...</translation>
    </message>
</context>
</TS>
