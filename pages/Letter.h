#pragma once
// A form letter as the "Letters" page shows it: what every printed copy has in common.

#include <QDate>
#include <QString>

struct TLetter {
    QDate Date;
    double TopInches = 1.0;   // from the page top to the first line
    QString ReturnLastName;
    QString ReturnFirstName;
    QString ReturnAddress;
    QString ReturnCity;
    QString ReturnState;
    QString ReturnZip;
    QString Greeting;      // "Dear", ...
    int NameFormat = -1;   // 0 "Lastname, Firstname", 1 "Firstname Lastname", 2 "Salutation + Lastname"
    QString Punctuation;   // after the name
    QString Body;          // as typed
    QString Closing;
    QString Signature;
};
