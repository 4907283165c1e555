// Takes a picture of every page and tab of the main window, and of the help and tips
// windows, under the styles named on the command line:
//   larkdex_shots <folder> [WIDTHxHEIGHT | fit] <style> [<style>...]
// "fit" keeps the bounds the window takes at start on the screen it has, and adds a
// picture of the whole screen.
// Each run works in a temporary data folder of its own with a few sample records and the
// style files of the build; nothing of the user's is read or written.

#include "app/AddrBook.h"
#include "app/HelpWin.h"
#include "app/LarkdexM.h"
#include "app/QuikStart.h"
#include "pages/ContactsPage.h"
#include "pages/SchedulePage.h"
#include "pages/SharePage.h"
#include "platform/InstallSettings.h"
#include "store/DateText.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QRegularExpression>
#include <QScreen>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <memory>

namespace {

// Builds a fresh data folder with a few sample records, then saves PNG pictures of a main window
// under each style named on the command line. AddSamples fills four tables of a first window,
// saving each with SaveToFile, before the window used for pictures is built in the same current
// folder. main sets the current folder to a new temporary folder for each style, copies the
// build's style files into it, seeds it, picks the style in ListBox1 and saves the main pages,
// each options tab, and the help, getting started and address book windows. Each failed save or
// unknown style adds to a count that sets the exit status.
void AddSamples(TLark1 &w)
{
    TClientTable &c = w.ClientDataSet1;
    const char *const people[][8] = {
        {"Abbott", "Grace", "12 Elm Street", "Springfield", "IL", "62701", "555-0101", "grace@example.org"},
        {"Baker", "Henry", "4 Harbour Road", "Portland", "ME", "04101", "555-0102", "henry@example.org"},
        {"Castillo", "Ines", "77 Mill Lane", "Santa Fe", "NM", "87501", "555-0103", "ines@example.org"},
        {"Duarte", "Jonas", "9 Pine Court", "Boulder", "CO", "80301", "555-0104", "jonas@example.org"},
        {"Eriksen", "Karin", "310 Lake Drive", "Madison", "WI", "53703", "555-0105", "karin@example.org"},
    };
    for (const auto &p : people) {
        c.Append();
        const char *const fields[] = {"LastName", "FirstName", "Address", "City", "StateProv", "ZipCode", "Phone1", "Email1"};
        for (int i = 0; i < 8; ++i)
            c.FieldByName(QLatin1String(fields[i])).SetAsString(QString::fromLatin1(p[i]));
        c.FieldByName("Comments").SetAsString("Met at the spring fair.\nLikes gardening.");
        c.FieldByName("ADBookid").SetAsString("*DEFAULT");
        c.FieldByName("ADType").SetAsString("Friend");
        c.FieldByName("Salutation").SetAsString("Mr.");
        c.Post();
    }
    c.SaveToFile();
    TClientTable &n = w.ClientDataSet3;
    const char *const notes[][3] = {{"Groceries", "Weekly shopping", "Bread, milk, apples"},
                                    {"Garden", "Spring planting", "Tomatoes by the south wall"},
                                    {"Books", "To read", "A history of maps"}};
    for (const auto &note : notes) {
        n.Append();
        n.FieldByName("NoteName").SetAsString(QString::fromLatin1(note[0]));
        n.FieldByName("NoteDescription").SetAsString(QString::fromLatin1(note[1]));
        n.FieldByName("Note").SetAsString(QString::fromLatin1(note[2]));
        n.FieldByName("URL1").SetAsString("https://example.org/notes");
        n.Post();
    }
    n.SaveToFile();
    TClientTable &l = w.ClientDataSet10;
    for (const char *name : {"Thanks", "Invitation"}) {
        l.Append();
        l.FieldByName("LetterName").SetAsString(QString::fromLatin1(name));
        l.FieldByName("LetterBody").SetAsString("Thank you for your kind help last week.");
        l.Post();
    }
    l.SaveToFile();
    TClientTable &s = w.ClientDataSet2;
    const QDate today = QDate::currentDate();
    const struct {
        int day, from, to;
        const char *title;
    } events[] = {{0, 9, 10, "Dentist"}, {0, 13, 15, "Team meeting"}, {1, 11, 12, "Lunch with Ines"}};
    // The first event is written over the record the table is on, through Edit; the later events
    // are appended.
    bool first = true;
    for (const auto &e : events) {
        if (first)
            s.Edit();
        else
            s.Append();
        first = false;
        // A day of 0 gives today and 1 gives tomorrow; Date and DispDate get the same text.
        const QString date = datetext::DateToText(today.addDays(e.day));
        s.FieldByName("Date").SetAsString(date);
        s.FieldByName("DispDate").SetAsString(date);
        s.FieldByName("BTime").SetAsString(datetext::TimeToText(QTime(e.from, 0)));
        s.FieldByName("ETime").SetAsString(datetext::TimeToText(QTime(e.to, 0)));
        s.FieldByName("EventDescription").SetAsString(QString::fromLatin1(e.title));
        s.FieldByName("Event").SetAsString("Bring the papers.");
        s.Post();
    }
    s.SaveToFile();
}

// Returns whether the picture was written, and prints "wrote" or "FAILED" with the path; callers
// add the negation of the result to their failure count.
bool Save(QWidget *w, const QString &file)
{
    // Runs pending events first, so that a tab switch or show made just before has been laid out
    // and painted when the widget is grabbed.
    QApplication::processEvents();
    const bool ok = w->grab().save(file);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(file));
    return ok;
}

}   // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("larkdex");
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    // Drops the program name; at least a folder and one more argument are needed.
    QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: larkdex_shots <folder> [WIDTHxHEIGHT | fit] <style> [<style>...]\n");
        return 2;
    }
    const QString out = QDir(args.takeFirst()).absolutePath();
    // The default bounds, used unless a WIDTHxHEIGHT argument follows the folder; for example
    // "1200x900" gives QSize(1200, 900).
    QSize size(985, 788);
    // Anchored at both ends, so an argument such as "1200x900px" does not match and stays in the
    // list as a style name.
    static const QRegularExpression sizeRe(QStringLiteral("^(\\d+)x(\\d+)$"));
    if (const auto m = sizeRe.match(args.first()); m.hasMatch()) {
        size = QSize(m.captured(1).toInt(), m.captured(2).toInt());
        args.removeFirst();
    }
    // Checked after the size, so "fit" may follow a size; with fit the size is not applied.
    const bool fit = args.first() == QLatin1String("fit");
    if (fit)
        args.removeFirst();
    QDir().mkpath(out);
    QTemporaryDir settings;
    installsettings::SetFilePath(settings.filePath("larkdex.conf"));   // no LAN password: LAN stays off
    int failures = 0;
    for (const QString &style : args) {
        // Each style gets its own data folder, removed when this object is destroyed at the end of
        // the pass.
        QTemporaryDir data;
        QDir::setCurrent(data.path());
        QDir().mkpath("Styles");
        // Only files ending in ".Style" are copied, into a Styles folder under the data folder.
        for (const QString &f : QDir(QStringLiteral(LARKDEX_STYLES)).entryList({"*.Style"}))
            QFile::copy(QStringLiteral(LARKDEX_STYLES "/") + f, data.filePath("Styles/" + f));
        {
            // The seed window is destroyed at the end of this block, before the window used for
            // pictures is built.
            TLark1 seed;
            AddSamples(seed);
        }
        auto w = std::make_unique<TLark1>();
        w->CreateSecondaryWindows();
        w->show();
        if (!fit)
            w->resize(size);
        // A window that is never exposed only prints a warning; the pictures are still attempted.
        if (!QTest::qWaitForWindowExposed(w.get()))
            std::fprintf(stderr, "the window was not shown on the screen\n");
        w->FormActivate();
        // The getting started window is hidden so that it does not cover the main window in the
        // page pictures.
        if (w->QuikStart1())
            w->QuikStart1()->hide();
        // The style must match a list entry's text exactly; an unknown name counts as one failure
        // and skips all pictures for that style.
        const QList<QListWidgetItem *> entries = w->ListBox1->findItems(style, Qt::MatchExactly);
        if (entries.isEmpty()) {
            std::fprintf(stderr, "no style named %s\n", qPrintable(style));
            ++failures;
            continue;
        }
        // Both the selection and the click handler are driven, as a user click would do.
        w->ListBox1->setCurrentItem(entries.first());
        w->ListBox1ItemClick(entries.first());
        // For a folder "/tmp/shots" and style "Blue" this gives "/tmp/shots/Blue-", so the first
        // picture is "/tmp/shots/Blue-1-Contacts.png".
        const QString prefix = out + QLatin1Char('/') + style + QLatin1Char('-');
        const char *const pages[] = {"Contacts", "Schedule", "Notes", "Letters"};
        // The names pair with the first four tabs of TabControl1 in index order.
        for (int i = 0; i < 4; ++i) {
            w->TabControl1->setCurrentIndex(i);
            failures += !Save(w.get(), prefix + QString::number(i + 1) + QLatin1Char('-') + pages[i] + ".png");
        }
        w->TabControl1->setCurrentWidget(w->TabOptions);
        for (int t = 0; t < w->TabControl2->count(); ++t) {
            w->TabControl2->setCurrentIndex(t);
            // Slashes in a tab title would make a subfolder, so they become dashes; a first tab
            // titled "Print/Export" gives "Blue-5-Options-Print-Export.png".
            const QString tab = w->TabControl2->tabText(t).replace(QLatin1Char('/'), QLatin1Char('-'));
            failures += !Save(w.get(), prefix + QString::number(5 + t) + "-Options-" + tab + ".png");
        }
        // Goes back to the Contacts page before the help window is opened.
        w->TabControl1->setCurrentWidget(w->Contacts);
        w->ShowHelpWindow();
        failures += !Save(w->HelpWin1(), prefix + "8-Help.png");
        w->HelpWin1()->hide();
        w->QuikStart1()->show();
        failures += !Save(w->QuikStart1(), prefix + "9-GettingStarted.png");
        w->QuikStart1()->hide();
        w->AddrBook1()->show();
        failures += !Save(w->AddrBook1(), prefix + "10-AddressBooks.png");
        // The address book window is still shown when the whole screen is grabbed, so it is part
        // of that picture.
        if (fit) {
            QApplication::processEvents();
            const bool ok = w->screen()->grabWindow(0).save(prefix + "0-Screen.png");
            std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(prefix + "0-Screen.png"));
            failures += !ok;
        }
        w->AddrBook1()->hide();
        // The window is closed and destroyed before the data folder it used is removed.
        w->close();
        w.reset();
        // Moves the current folder out of the data folder before that folder is removed at the end
        // of the pass.
        QDir::setCurrent(QDir::tempPath());
    }
    // Exits with 0 only when every style was found and every picture was written; usage errors
    // return 2 above.
    return failures == 0 ? 0 : 1;
}
