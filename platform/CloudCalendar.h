#pragma once
// Google Calendar client: sign-in in the user's browser (authorization code with PKCE,
// the answer taken on a loopback listener), the account's calendars, the events of one
// calendar, and creating, changing and deleting events (Calendar API v3).
//
// The access token lives in this object's memory only, from the sign-in until
// ClearTokens, and travels only in the Authorization header. No refresh token is asked
// for. Every request waits for its answer before the call returns: the windows keep
// drawing meanwhile, user input waits until the answer is in. Every request is bounded
// in time and in size. Nothing of a request, an answer, a token, a code or a secret is
// ever logged.

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QList>
#include <QNetworkAccessManager>
#include <QOAuth2AuthorizationCodeFlow>
#include <QOAuthHttpServerReplyHandler>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>

class QJsonArray;
class QNetworkReply;

enum TGVisibility { viDefault, viPublic, viPrivate };

// Colour index of an event: the calendar's own colour, then the service's eleven event colours.
enum TGItemColor {
    icDefault,
    icBlue,
    icGreen,
    icPurple,
    icRed,
    icYellow,
    icOrange,
    icTurquoise,
    icGray,
    icBoldBlue,
    icBoldGreen,
    icBoldRed
};

struct TGCalendar {
    QString ID;
    QString Summary;          // the name the user sees
    QColor BackgroundColor;   // the calendar's colour; invalid when the service gives none
};

struct TGCalendarItem {
    QString ID;
    QString CalendarID;
    QString Summary;
    QString Description;
    // Local time (the system's time zone). An all-day event runs from local midnight of its
    // first day to local midnight after its last day.
    QDateTime StartTime;
    QDateTime EndTime;
    bool IsAllDay = false;
    TGVisibility Visibility = viDefault;
    int Color = icDefault;
    QDateTime Updated;
};

// Outcome of one call: Ok, or a message for the user. Cut: a list stopped at a cap
// (Message says so) while what came before the cap was kept.
struct TCloudResult {
    bool Ok = true;
    int Status = 0;   // HTTP status of the failing answer; 0 when there was none
    bool Cut = false;
    QString Message;
    explicit operator bool() const { return Ok; }
};

class TCloudGCalendar : public QObject {
    Q_OBJECT
public:
    explicit TCloudGCalendar(QObject *parent = nullptr);
    ~TCloudGCalendar() override;

    // ---- settings, handed over before each sign-in ----
    void SetApplicationKey(const QString &key) { appKey = key; }
    void SetApplicationSecret(const QString &secret) { appSecret = secret; }
    void SetEndPoints(const QUrl &auth, const QUrl &token, const QUrl &calendarBase, const QUrl &revoke);
    void SetRedirectPort(int port) { redirectPort = port; }   // 0: any free port
    int TransferTimeoutMs = 30000;                            // no data for this long ends a request
    int RequestTimeoutMs = 120000;                            // and no request lasts longer than this
    qint64 MaxAnswerBytes = 16 * 1024 * 1024;
    int MaxPages = 100;   // pages of a list (250 entries each)
    // A sign-in waits this long for its answer; an answer that does not belong to it (another
    // state) is refused with a short page and the sign-in goes on waiting.
    int SignInTimeoutMs = 10 * 60 * 1000;
    static constexpr int PageSize = 250;
    // Opens the sign-in page; false when no browser could be opened. QDesktopServices by default.
    std::function<bool(const QUrl &)> OpenBrowser;

    // ---- tokens ----
    bool TestTokens() const;   // an access token is held and has not expired
    void RefreshAccess();      // no refresh token is ever held: does nothing
    // Starts the sign-in and returns at once; ReceivedAccessToken or SignInFailed follows.
    TCloudResult DoAuth();
    bool SigningIn() const { return flow != nullptr; }
    void ClearTokens();   // forgets the token; a sign-in under way is dropped
    // Revokes the token at the service as far as it answers. The token stays until ClearTokens.
    TCloudResult Logout();

    // ---- calendars and events ----
    QList<TGCalendar> Calendars;
    QList<TGCalendarItem> Items;   // the last fetch, in the service's order, then added events
    TCloudResult GetCalendars();
    // Replaces Items by the events of the calendar between the two points in time, recurring
    // events as single occurrences, by start time, every page up to MaxPages.
    TCloudResult GetCalendar(const QString &calendarId, const QDateTime &from, const QDateTime &to);
    // Creates the event in item.CalendarID; fills item.ID and appends it to Items.
    TCloudResult Add(TGCalendarItem &item);
    // Sends the item's title, text and times (PATCH: fields not sent stay as they are) and
    // puts it in place of its entry of Items.
    TCloudResult Update(const TGCalendarItem &item);
    // Deletes the event in the service; Items keeps it until the next fetch.
    TCloudResult Delete(const TGCalendarItem &item);
    const TGCalendarItem *FindItem(const QString &id) const;

signals:
    void ReceivedAccessToken();
    void SignInFailed(const QString &message);

private:
    struct Answer;
    Answer Send(const QByteArray &verb, const QUrl &url, const QByteArray &body, const QByteArray &contentType, bool withToken);
    TCloudResult Failure(const Answer &a, const QString &what) const;
    QUrl CalendarUrl(const QStringList &segments, const QList<QPair<QString, QString>> &query = {}) const;
    // Every page of a list, up to MaxPages (then Cut); each page's items go to take.
    TCloudResult GetPages(const QStringList &segments, const QList<QPair<QString, QString>> &query, const QString &what,
                          const std::function<void(const QJsonArray &)> &take);
    void StopSignIn();
    void SignInDone(const QString &token, const QDateTime &expiry);
    void SignInError(const QString &message);
    void WatchTokenReply(QNetworkReply *reply);

    class SignInNetwork;

    QString appKey, appSecret;
    QUrl authUrl, tokenUrl, calendarBase, revokeUrl;
    int redirectPort = 8880;
    QByteArray accessToken;
    QDateTime tokenExpiry;
    QNetworkAccessManager net;
    SignInNetwork *signInNet = nullptr;
    QPointer<QOAuth2AuthorizationCodeFlow> flow;
    QPointer<QOAuthHttpServerReplyHandler> listener;
    QPointer<QAbstractOAuthReplyHandler> answers;   // what the flow sees of the listener: checked answers
    QTimer signInLimit;
    QByteArray state, verifier;
    bool busy = false;
};
