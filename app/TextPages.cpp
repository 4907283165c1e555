/*
 * Base window for the paged help texts. MakeHiddenText loads a resource into an invisible plain
 * editor, and MakeShownText makes the read-only, centred view. Lines joins numbered blocks of the
 * hidden editor into one page. Each resize, style change or font change calls the subclass's
 * PlaceControls.
 */
#include "app/TextPages.h"

#include <QEvent>
#include <QFile>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextBlock>
#include <QTextEdit>

static void InitHelpResources() { Q_INIT_RESOURCE(Help); }

TTextPagesWindow::TTextPagesWindow(QWidget *parent) : QWidget(parent, Qt::Window) { InitHelpResources(); }

QPlainTextEdit *TTextPagesWindow::MakeHiddenText(const char *name, const QString &resource)
{
    auto *memo = new QPlainTextEdit(this);
    memo->setObjectName(QString::fromLatin1(name));
    memo->setVisible(false);
    QFile f(resource);
    if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QString text = QString::fromUtf8(f.readAll());
        // Drops one final newline so the text gets no empty last block: "a\nb\n" gives blocks 0
        // and 1, not a third.
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        memo->setPlainText(text);
    }
    return memo;
}

QTextEdit *TTextPagesWindow::MakeShownText(const char *name, const QString &accessibleName)
{
    auto *memo = new QTextEdit(this);
    memo->setObjectName(QString::fromLatin1(name));
    memo->setReadOnly(true);
    memo->setAcceptRichText(false);
    memo->setAccessibleName(accessibleName);
    memo->document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
    return memo;
}

QString TTextPagesWindow::Lines(const QPlainTextEdit *text, int first, int last)
{
    QStringList lines;
    const QTextDocument *doc = text->document();
    // A number past the last block gives an invalid block with empty text, so a range beyond the
    // end yields empty lines instead of failing.
    for (int i = first; i <= last; ++i)
        lines << doc->findBlockByNumber(i).text();
    return lines.join(QLatin1Char('\n'));
}

void TTextPagesWindow::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    PlaceControls();
}

void TTextPagesWindow::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::StyleChange || e->type() == QEvent::FontChange)
        PlaceControls();
}
