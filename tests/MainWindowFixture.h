#pragma once
// Starting and stopping the real main window in the test's data folder, and reading
// table files back independently of the running window.

#include "app/LarkdexM.h"
#include "app/QuikStart.h"
#include "store/ClientTable.h"
#include "store/Layouts.h"
#include "fixture/Fixture.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace mainfixture {

using fixture::FileBytes;

// Creates the main window in the current working directory, shows and activates it;
// with its secondary windows as the program makes them (the getting-started window hidden).
inline std::unique_ptr<TLark1> Start(bool withWindows = false)
{
    auto w = std::make_unique<TLark1>();
    if (withWindows)
        w->CreateSecondaryWindows();
    w->show();
    if (withWindows && w->QuikStart1)
        w->QuikStart1->hide();
    if (!QTest::qWaitForWindowActive(w.get()))
        w->FormActivate();
    return w;
}

// Closes the window the user's way and destroys it (tables written on close).
inline void Stop(std::unique_ptr<TLark1> &w)
{
    if (!w)
        return;
    w->close();
    w.reset();
}

// A copy of a table file opened on its own, so a test reads what is on disk.
class FileCopy {
public:
    FileCopy(const QString &path, const FieldDefList &layout)
    {
        copyPath = dir.filePath(QFileInfo(path).fileName());
        ok = QFile::copy(path, copyPath);
        table = std::make_unique<TClientTable>(layout);
        if (ok) {
            table->SetFileName(copyPath);
            table->Open();
        }
    }
    bool Exists() const { return ok; }
    TClientTable &operator*() { return *table; }
    TClientTable *operator->() { return table.get(); }

private:
    QTemporaryDir dir;
    QString copyPath;
    bool ok = false;
    std::unique_ptr<TClientTable> table;
};

// Values of one field over all rows, in stored order of the table's index.
inline QStringList Column(TClientTable &t, const QString &field)
{
    QStringList out;
    for (t.First(); !t.Eof(); t.Next())
        out << t.FieldByName(field).AsString();
    return out;
}

// A table file written before the program starts (and closed again). Each row lists
// field names and values in turn; null QVariants stay null, pictures are stored as PNG.
inline void SeedTable(const QString &path, const FieldDefList &layout, const QList<QVariantList> &rows)
{
    TClientTable t(layout);
    t.SetFileName(path);
    t.CreateDataSet();
    for (const QVariantList &row : rows) {
        t.Append();
        for (int i = 0; i + 1 < row.size(); i += 2) {
            TField f = t.FieldByName(row[i].toString());
            if (row[i + 1].userType() == QMetaType::QImage)
                f.SetAsImage(row[i + 1].value<QImage>());
            else
                f.SetValue(row[i + 1]);
        }
        t.Post();
    }
    t.SaveToFile();
    t.Close();
}

// The texts of a combo box's entries, in order.
inline QStringList ComboItems(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

} // namespace mainfixture
