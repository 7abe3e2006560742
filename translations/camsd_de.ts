<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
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
        <source>User name</source>
        <translation>Benutzername</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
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
        <source>An unknown error occurred.</source>
        <translation>Ein unbekannter Fehler ist aufgetreten.</translation>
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
        <source>Auto clear could not clear %1: %2</source>
        <translation>Das automatische Löschen konnte %1 nicht leeren: %2</translation>
    </message>
    <message>
        <source>Auto save: %1</source>
        <translation>Automatisches Speichern: %1</translation>
    </message>
    <message>
        <source>The folder %1 exists already; start the download all the same?</source>
        <translation>Verzeichnis %1 existiert bereits, Download trotzdem starten ?</translation>
    </message>
    <message>
        <source>%1 saved in %2</source>
        <translation>%1 gespeichert in %2</translation>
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
        <source>&quot;%1&quot; is ticked: the list shows the pictures this page links to, and it links none. Open the day&apos;s images000 folder, or untick &quot;%1&quot; for the videos.</source>
        <translation>&quot;%1&quot; ist angehakt: die Liste zeigt die Bilder, auf die diese Seite verweist, und sie verweist auf keines. Öffnen Sie den Ordner images000 des Tages, oder nehmen Sie den Haken bei &quot;%1&quot; für die Videos heraus.</translation>
    </message>
    <message>
        <source>Auto clear removed %1 from %2</source>
        <translation>Automatisch gelöscht: %1 aus %2</translation>
    </message>
    <message>
        <source>%1 (%2 of %3)</source>
        <translation>%1 (%2 von %3)</translation>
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
        <source>%1 sec</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 minutes %2 sec</source>
        <translation>%1 min %2 s</translation>
    </message>
    <message>
        <source>Retry failed</source>
        <translation>Fehlgeschlagene erneut</translation>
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
        <translation> (Versuch %1 von %2)</translation>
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
</TS>
