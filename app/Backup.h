#pragma once
// The "Backup/Restore" tab's work: copies the seven table files into a folder the user
// picks, and puts such copies back in place of the live files. The main window builds the
// tab's controls and wires "OK" here.

#include <QObject>
#include <QString>
#include <QStringList>

class TLark1;

class TBackup : public QObject {
    Q_OBJECT
public:
    explicit TBackup(TLark1 &mainWindow);

    // The backup folder of the last backup or restore of this run.
    QString WKFOLDER;

    // Click handler of OKBtn2: asks for the folder, runs the backup or the restore and
    // sets the result line.
    void OKBtn2Click();

    // The file names of the copies, in the order both routines handle them.
    static QStringList CopyNames();

private:
    // What a run did: the copies written or restored, and those that were not.
    struct Outcome {
        QStringList done;
        QStringList failed;
    };
    Outcome BackupFiles();
    Outcome RestoreFiles();
    // After a restore: every restored table through its open routine, the lists, the
    // address-book window and the options.
    void ReopenRestored(const QList<int> &restored);
    QString Question(const QString &folder, const QString &copyName) const;
    static QString ResultLine(const Outcome &r, const QString &what);
    void SetFolderFrom(const QString &chosen);

    TLark1 &w;
};
