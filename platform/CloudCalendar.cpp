/*
 * Connects to Google Calendar. The sign-in uses the OAuth2 authorization-code flow with a PKCE
 * verifier: the system browser is opened, and the answer comes back to a loopback listener. DoAuth
 * checks the answer's state before CheckedAnswers hands it to the flow. SignInNetwork and
 * WatchTokenReply watch the token request. SignInDone or SignInError end every sign-in through
 * StopSignIn and report it with a queued signal. With the token held, Send runs one synchronous
 * JSON request at a time in a nested event loop, bounded in time and in size. GetPages, Add,
 * Update and Delete build on Send and fill Calendars and Items, and Failure turns a failed Answer
 * into a TCloudResult with a readable message.
 */
#include "platform/CloudCalendar.h"

#include "store/WallClock.h"

#include <QCryptographicHash>
#include <QCursor>
#include <QDesktopServices>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QOAuth2AuthorizationCodeFlow>
#include <QOAuthHttpServerReplyHandler>
#include <QRandomGenerator>
#include <QTimeZone>
#include <QTimer>
#include <QUrlQuery>
#include <mutex>

namespace {

// Full read and write access to the calendar, which Add, Update and Delete need.
const char *const kScope = "https://www.googleapis.com/auth/calendar";

// The OAuth library writes warnings that can carry addresses and answers: it stays silent.
QLoggingCategory::CategoryFilter previousFilter = nullptr;

// Every message type is turned off for categories whose name starts with "qt.networkauth"; any
// other category goes to the filter that was installed before, so it keeps working.
void QuietFilter(QLoggingCategory *category)
{
    if (qstrncmp(category->categoryName(), "qt.networkauth", 14) == 0) {
        for (QtMsgType t : {QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg})
            category->setEnabled(t, false);
    } else if (previousFilter) {
        previousFilter(category);
    }
}

void SilenceAuthLibrary()
{
    // call_once installs the filter once however many clients are built, so the saved previous
    // filter is never this one's own.
    static std::once_flag once;
    std::call_once(once, [] { previousFilter = QLoggingCategory::installFilter(QuietFilter); });
}

// The bytes come from the system generator and are base64url-encoded without padding. Example: 24
// bytes give 32 characters and 48 bytes give 64, within PKCE's 43 to 128 for a verifier.
QByteArray RandomText(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i)
        raw[i] = char(QRandomGenerator::system()->bounded(256));
    return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// The S256 challenge: the SHA-256 of the verifier, base64url-encoded without padding, which gives
// 43 characters.
QByteArray Challenge(const QByteArray &verifier)
{
    return QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Status 0 means the failure carries no HTTP status.
TCloudResult Fail(const QString &message, int status = 0)
{
    TCloudResult r;
    r.Ok = false;
    r.Status = status;
    r.Message = message;
    return r;
}

// Network errors not listed here get the general sentence.
QString NetworkText(QNetworkReply::NetworkError e)
{
    switch (e) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("Google Calendar could not be reached (the connection was refused).");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("Google Calendar could not be reached (the server was not found).");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("Google Calendar closed the connection before it answered.");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("the secure connection to Google Calendar failed.");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return QStringLiteral("the network is not available.");
    default:
        return QStringLiteral("a network error stopped the request.");
    }
}

// The service's own words about a refusal, when its answer carries them.
QString ServiceMessage(const QByteArray &body)
{
    // A body that is not a JSON object gives an empty object and so no text. Found text has its
    // whitespace collapsed, is cut to 200 characters and gets a leading space, so it can follow a
    // sentence directly.
    const QJsonObject o = QJsonDocument::fromJson(body).object();
    const QJsonValue e = o.value(QLatin1String("error"));
    QString text = e.isObject() ? e.toObject().value(QLatin1String("message")).toString()
                                : o.value(QLatin1String("error_description")).toString();
    text = text.simplified().left(200);
    return text.isEmpty() ? QString() : QStringLiteral(" ") + text;
}

// Returns false for invalid JSON or for an array or scalar, and leaves out untouched in that case.
bool ParseObject(const QByteArray &body, QJsonObject &out)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    out = doc.object();
    return true;
}

TCloudResult BadAnswer(const QString &what)
{
    return Fail(what + QStringLiteral(": the answer of Google Calendar could not be read."));
}

// Local time of points in time. The system zone's own rules are used when they agree
// with the C library's local time, which costs far more per call.
class LocalZone {
public:
    // Checks the offsets now and 3, 6 and 9 months ahead, so both sides of a daylight-saving
    // change are compared. Any disagreement, or an invalid system zone, sends every conversion
    // through toLocalTime.
    LocalZone() : zone(QTimeZone::systemTimeZone())
    {
        use = zone.isValid();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int months : {0, 3, 6, 9})
            if (use && now.addMonths(months).toLocalTime().offsetFromUtc() != zone.offsetFromUtc(now.addMonths(months)))
                use = false;
    }
    QDateTime Local(const QDateTime &dt) const { return use ? dt.toTimeZone(zone) : dt.toLocalTime(); }
    // An all-day date starts at local midnight, in the zone when it is used.
    QDateTime Midnight(const QDate &d) const { return use ? QDateTime(d, QTime(0, 0), zone) : QDateTime(d, QTime(0, 0)); }

private:
    QTimeZone zone;
    bool use = false;
};

// A start or end of an event: a date (all-day) or a point in time with its offset.
QDateTime EventTime(const QJsonObject &o, const LocalZone &zone, bool *allDay)
{
    // A "date" value marks an all-day time. Otherwise "dateTime" is parsed with its offset and
    // converted to local time; an unreadable value gives a null QDateTime.
    const QJsonValue date = o.value(QLatin1String("date"));
    if (date.isString()) {
        *allDay = true;
        const QDate d = QDate::fromString(date.toString(), Qt::ISODate);
        return d.isValid() ? zone.Midnight(d) : QDateTime();
    }
    *allDay = false;
    const QDateTime dt = QDateTime::fromString(o.value(QLatin1String("dateTime")).toString(), Qt::ISODateWithMs);
    return dt.isValid() ? zone.Local(dt) : QDateTime();
}

bool ParseEvent(const QJsonObject &o, const QString &calendarId, const LocalZone &zone, TGCalendarItem &it)
{
    // Returns false for a cancelled event, an event without an id and one without a valid start,
    // so none of these reaches Items.
    if (o.value(QLatin1String("status")).toString() == QLatin1String("cancelled"))
        return false;
    it.ID = o.value(QLatin1String("id")).toString();
    if (it.ID.isEmpty())
        return false;
    it.CalendarID = calendarId;
    it.Summary = o.value(QLatin1String("summary")).toString();
    it.Description = o.value(QLatin1String("description")).toString();
    bool allDay = false, endAllDay = false;
    it.StartTime = EventTime(o.value(QLatin1String("start")).toObject(), zone, &allDay);
    if (!it.StartTime.isValid())
        return false;
    const QJsonValue end = o.value(QLatin1String("end"));
    // A missing or unreadable end is replaced by the start.
    it.EndTime = end.isObject() ? EventTime(end.toObject(), zone, &endAllDay) : QDateTime();
    if (!it.EndTime.isValid())
        it.EndTime = it.StartTime;
    // All-day is taken from the start alone.
    it.IsAllDay = allDay;
    const QString vis = o.value(QLatin1String("visibility")).toString();
    // "confidential" counts as private; a missing or unknown value gives viDefault.
    it.Visibility = vis == QLatin1String("public")                                  ? viPublic
        : (vis == QLatin1String("private") || vis == QLatin1String("confidential")) ? viPrivate
                                                                                    : viDefault;
    // A missing or non-numeric colorId gives 0, and any number outside icBlue to icBoldRed becomes
    // icDefault.
    const int colour = o.value(QLatin1String("colorId")).toString().toInt();
    it.Color = colour >= icBlue && colour <= icBoldRed ? colour : icDefault;
    // Updated stays null when the event has no readable "updated" value.
    it.Updated = QDateTime::fromString(o.value(QLatin1String("updated")).toString(), Qt::ISODateWithMs);
    return true;
}

QString ZoneId()
{
    // The zone's name is sent only when the system gives one that QTimeZone knows; otherwise no
    // name is sent.
    const QByteArray id = QTimeZone::systemTimeZoneId();
    return !id.isEmpty() && QTimeZone::isTimeZoneIdAvailable(id) ? QString::fromLatin1(id) : QString();
}

// Start or end of an event to send: local time with its offset and the zone's name, or a
// date for an all-day event. A change names the other kind as null, so that it goes.
QJsonObject TimeJson(const QDateTime &when, bool allDay, bool change)
{
    QJsonObject o;
    // An all-day time sends only its date. A change also sends dateTime and timeZone as null, so
    // an event that had a time becomes all-day.
    if (allDay) {
        o.insert(QLatin1String("date"), when.date().toString(Qt::ISODate));
        if (change) {
            o.insert(QLatin1String("dateTime"), QJsonValue::Null);
            o.insert(QLatin1String("timeZone"), QJsonValue::Null);
        }
        return o;
    }
    // The point in time with the offset the zone has at that very point.
    o.insert(QLatin1String("dateTime"), wallclock::WithOwnOffset(when).toString(Qt::ISODate));
    const QString zone = ZoneId();
    if (!zone.isEmpty())
        o.insert(QLatin1String("timeZone"), zone);
    else if (change)
        o.insert(QLatin1String("timeZone"), QJsonValue::Null);
    // A change to a timed event nulls "date", so an all-day event that gets a time stops being
    // all-day.
    if (change)
        o.insert(QLatin1String("date"), QJsonValue::Null);
    return o;
}

// A change (a PATCH) leaves visibility out, so the service keeps the visibility it has; a new
// event sends it.
QByteArray EventBody(const TGCalendarItem &it, bool change)
{
    QJsonObject o;
    o.insert(QLatin1String("summary"), it.Summary);
    o.insert(QLatin1String("description"), it.Description);
    o.insert(QLatin1String("start"), TimeJson(it.StartTime, it.IsAllDay, change));
    o.insert(QLatin1String("end"), TimeJson(it.EndTime, it.IsAllDay, change));
    if (!change)
        o.insert(QLatin1String("visibility"),
                 it.Visibility == viPublic        ? "public"
                     : it.Visibility == viPrivate ? "private"
                                                  : "default");
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Shows the wait cursor while a request is under way.
class BusyCursor {
public:
    // The cursor is changed only when the application object is a QGuiApplication.
    BusyCursor() : on(qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr)
    {
        if (on)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~BusyCursor()
    {
        if (on)
            QGuiApplication::restoreOverrideCursor();
    }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;

private:
    bool on;
};

}   // namespace

// ---------------------------------------------------------------- network of the sign-in

namespace {

// The reply handler the flow is given: the listener's address, and only the answers that were
// checked to belong to the sign-in, handed on by the client.
class CheckedAnswers : public QOAuthOobReplyHandler {
public:
    // The flow builds its redirect address from callback(), which is the listener's. It receives
    // answers only when DoAuth's check emits callbackReceived on this handler.
    CheckedAnswers(QOAuthHttpServerReplyHandler *l, QObject *parent) : QOAuthOobReplyHandler(parent), listener(l) {}
    // Once the listener is gone there is no address to give.
    QString callback() const override { return listener ? listener->callback() : QString(); }

private:
    QPointer<QOAuthHttpServerReplyHandler> listener;
};

const QString kReceivedPage = QStringLiteral("Larkdex Desk has received the sign-in. You can close this page.");
const QString kForeignPage = QStringLiteral("This answer does not belong to the sign-in Larkdex Desk is waiting for, and "
                                            "was ignored. You can close this page.");

}   // namespace

// The network the sign-in flow sends its token request on: bounded in time, no
// redirects, and watched so that a refused sign-in is reported.
class TCloudGCalendar::SignInNetwork : public QNetworkAccessManager {
public:
    // Parented to the client, so it is deleted with it.
    explicit SignInNetwork(TCloudGCalendar &c) : QNetworkAccessManager(&c), client(c) {}
    QList<QPointer<QNetworkReply>> replies;

protected:
    // Each request the flow sends gets the client's transfer time-out and no redirects. It is
    // recorded so StopSignIn can abort it, and watched by WatchTokenReply.
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *data) override
    {
        QNetworkRequest r(request);
        r.setTransferTimeout(client.TransferTimeoutMs);
        r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *reply = QNetworkAccessManager::createRequest(op, r, data);
        replies.append(reply);
        client.WatchTokenReply(reply);
        return reply;
    }

private:
    TCloudGCalendar &client;
};

// Ok needs no local reason for failure and a 2xx status. Example: a 404 whose error Send has reset
// to NoError is still not Ok.
struct TCloudGCalendar::Answer {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    bool timedOut = false;
    bool tooLarge = false;
    bool interrupted = false;
    bool busy = false;
    bool noToken = false;
    bool Ok() const
    {
        return !busy && !noToken && !timedOut && !tooLarge && !interrupted && error == QNetworkReply::NoError && status >= 200 &&
            status < 300;
    }
};

TCloudGCalendar::TCloudGCalendar(QObject *parent) : QObject(parent)
{
    // The library is silenced before any flow can write.
    SilenceAuthLibrary();
    signInNet = new SignInNetwork(*this);
    signInLimit.setSingleShot(true);
    // The limit reports only while a sign-in runs. The minutes are shown as at least 1: for
    // example, 300000 ms reads "5 minutes" and 30000 ms reads "1 minutes".
    connect(&signInLimit, &QTimer::timeout, this, [this] {
        if (flow)
            SignInError(QStringLiteral("The Google sign-in was not completed within %1 minutes. Please connect again.")
                            .arg(std::max(1, SignInTimeoutMs / 60000)));
    });
    // The same no-redirect policy as the one Send sets on each request.
    net.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

// Stopping the sign-in and wiping the token leave no listener or token behind the object.
TCloudGCalendar::~TCloudGCalendar() { ClearTokens(); }

void TCloudGCalendar::SetEndPoints(const QUrl &auth, const QUrl &token, const QUrl &calendar, const QUrl &revoke)
{
    authUrl = auth;
    tokenUrl = token;
    calendarBase = calendar;
    revokeUrl = revoke;
}

// ---------------------------------------------------------------- tokens

bool TCloudGCalendar::TestTokens() const
{
    // A token without an expiry counts as valid until it is cleared; the expiry is compared in
    // UTC, as SignInDone stores it.
    return !accessToken.isEmpty() && (!tokenExpiry.isValid() || QDateTime::currentDateTimeUtc() < tokenExpiry);
}

void TCloudGCalendar::RefreshAccess() {}

TCloudResult TCloudGCalendar::DoAuth()
{
    // These checks come before anything changes, so a failure leaves the current sign-in and token
    // as they were.
    if (appKey.trimmed().isEmpty() || appSecret.trimmed().isEmpty())
        return Fail(QStringLiteral("Google Calendar is not set up on this computer: its application key and "
                                   "secret are missing from the installation settings."));
    if (!authUrl.isValid() || !tokenUrl.isValid() || redirectPort < 0 || redirectPort > 65535)
        return Fail(QStringLiteral("Google Calendar is not set up on this computer: an address or the port in "
                                   "the installation settings is not valid."));
    // A new sign-in ends any running one and drops the old token before the port is taken.
    StopSignIn();
    ClearTokens();

    // The listener accepts only loopback connections, on redirectPort.
    auto *handler = new QOAuthHttpServerReplyHandler(QHostAddress(QHostAddress::LocalHost), quint16(redirectPort), this);
    // When the port cannot be bound, the handler is deleted at once and nothing else has been set
    // up.
    if (!handler->isListening()) {
        delete handler;
        return Fail(QStringLiteral("The Google sign-in cannot start: port %1 of this computer, where its answer "
                                   "comes back, is in use.")
                        .arg(redirectPort));
    }
    handler->setCallbackText(kReceivedPage);
    listener = handler;
    // The flow is given CheckedAnswers, not the listener, so no answer reaches it unchecked.
    auto *checked = new CheckedAnswers(handler, this);
    answers = checked;

    auto *f = new QOAuth2AuthorizationCodeFlow(signInNet, this);
    f->setAuthorizationUrl(authUrl);
    f->setAccessTokenUrl(tokenUrl);
    f->setClientIdentifier(appKey);
    f->setClientIdentifierSharedKey(appSecret);
    f->setScope(QString::fromLatin1(kScope));
    // Fresh state and verifier for each sign-in; StopSignIn clears both.
    state = RandomText(24);
    verifier = RandomText(48);
    f->setState(QString::fromLatin1(state));
    // Checked before the flow sees the answer; the flow sees only answers of this sign-in.
    connect(handler, &QAbstractOAuthReplyHandler::callbackReceived, this, [this](const QVariantMap &values) {
        // The page written back is the listener's text as it stands once this returns.
        if (listener)
            listener->setCallbackText(kReceivedPage);
        // What else a browser asks of the listener (the page's icon) answers nothing.
        if (!values.contains(QStringLiteral("code")) && !values.contains(QStringLiteral("state")) &&
            !values.contains(QStringLiteral("error")))
            return;
        // An answer of another sign-in (a stray request, an old tab) is refused and otherwise
        // ignored: the listener goes on waiting for the right one.
        const QByteArray got = values.value(QStringLiteral("state")).toString().toLatin1();
        // After StopSignIn the state is empty, so every late answer counts as foreign.
        if (state.isEmpty() || got != state) {
            if (listener)
                listener->setCallbackText(kForeignPage);
            return;
        }
        // The service's error code is cut to 64 characters for the message. Either problem ends
        // the sign-in through SignInError.
        const QString error = values.value(QStringLiteral("error")).toString();
        QString problem;
        if (!error.isEmpty())
            problem = QStringLiteral("Google did not give access to the calendar (%1).").arg(error.left(64));
        else if (values.value(QStringLiteral("code")).toString().isEmpty())
            problem = QStringLiteral("The sign-in answer held no authorization code. Please connect again.");
        if (!problem.isEmpty()) {
            SignInError(problem);
            return;
        }
        // The flow sees the answer only after the state and code checks have passed.
        if (answers)
            emit answers->callbackReceived(values);
    });
    f->setReplyHandler(checked);
    // For the browser step the flow's own state is replaced by this sign-in's, and the PKCE
    // challenge is added. For the token step the code is normalised, the secret is percent-encoded
    // and the verifier is sent. Example: a code handed on as "a%252Fb" decodes to "a%2Fb", still
    // holds '%', decodes again to "a/b" and is sent as "a%2Fb".
    f->setModifyParametersFunction([this](QAbstractOAuth::Stage stage, QMultiMap<QString, QVariant> *p) {
        if (stage == QAbstractOAuth::Stage::RequestingAuthorization) {
            p->remove(QStringLiteral("state"));
            p->insert(QStringLiteral("state"), QString::fromLatin1(state));
            p->insert(QStringLiteral("code_challenge"), QString::fromLatin1(Challenge(verifier)));
            p->insert(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
        } else if (stage == QAbstractOAuth::Stage::RequestingAccessToken) {
            // The flow encodes the code as the listener handed it on, which may still be
            // percent-encoded: decode it fully, then encode it once.
            QString code = QUrl::fromPercentEncoding(p->value(QStringLiteral("code")).toByteArray());
            if (code.contains(QLatin1Char('%')))
                code = QUrl::fromPercentEncoding(code.toUtf8());
            p->remove(QStringLiteral("code"));
            p->insert(QStringLiteral("code"), QString::fromLatin1(QUrl::toPercentEncoding(code)));
            p->remove(QStringLiteral("client_secret"));
            p->insert(QStringLiteral("client_secret"), QString::fromLatin1(QUrl::toPercentEncoding(appSecret)));
            p->insert(QStringLiteral("code_verifier"), QString::fromLatin1(verifier));
        }
    });
    // With both objects in this thread the connection is direct, so grant() runs the lambda before
    // it returns. The connection is dropped right after, so the reference to opened is never used
    // later.
    bool opened = false;
    const QMetaObject::Connection browser =
        connect(f, &QAbstractOAuth::authorizeWithBrowser, this,
                [this, &opened](const QUrl &url) { opened = OpenBrowser ? OpenBrowser(url) : QDesktopServices::openUrl(url); });
    // The flow's token and expiry go to SignInDone.
    connect(f, &QAbstractOAuth::granted, this, [this, f] { SignInDone(f->token(), f->expirationAt()); });
    flow = f;
    // The limit is at least 1 ms, even when SignInTimeoutMs is zero or negative.
    signInLimit.start(std::max(1, SignInTimeoutMs));
    f->grant();
    disconnect(browser);
    // When no browser opened, the sign-in is torn down and reported as failed here rather than
    // through a signal.
    if (!opened) {
        StopSignIn();
        return Fail(QStringLiteral("No web browser could be opened for the Google sign-in."));
    }
    // Success here only means the browser opened; the outcome comes later as ReceivedAccessToken
    // or SignInFailed.
    return {};
}

void TCloudGCalendar::WatchTokenReply(QNetworkReply *reply)
{
    // Runs before the flow reads the answer, so the answer is only peeked at.
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // Once the sign-in has stopped, a late reply reports nothing.
        if (!flow)
            return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // peek leaves the data for the flow and reads at most 1 MiB.
        const QByteArray body = reply->isOpen() ? reply->peek(qMin<qint64>(reply->bytesAvailable(), 1024 * 1024)) : QByteArray();
        QJsonObject o;
        const bool parsed = ParseObject(body, o);
        if (reply->error() == QNetworkReply::NoError && status == 200 && parsed &&
            !o.value(QLatin1String("access_token")).toString().isEmpty())
            return;   // the flow takes the token and reports it
        QString why;
        // Status 0 means no HTTP answer came; a cancelled operation is the transfer time-out. A
        // 200 without a readable token counts as unreadable. Any other status is named with the
        // error code, for example "Google refused it (400, invalid_grant)."
        if (status == 0) {
            why = reply->error() == QNetworkReply::OperationCanceledError ? QStringLiteral("Google did not answer in time.")
                                                                          : NetworkText(reply->error());
        } else if (status == 200) {
            why = QStringLiteral("the answer of Google could not be read.");
        } else {
            const QString error = o.value(QLatin1String("error")).toString().left(64);
            why = QStringLiteral("Google refused it (%1%2).")
                      .arg(status)
                      .arg(error.isEmpty() ? QString() : QStringLiteral(", ") + error);
        }
        SignInError(QStringLiteral("The Google sign-in failed: ") + why);
    });
}

void TCloudGCalendar::SignInDone(const QString &token, const QDateTime &expiry)
{
    // The expiry is kept in UTC; an invalid one becomes null, which TestTokens treats as no
    // expiry.
    accessToken = token.toUtf8();
    tokenExpiry = expiry.isValid() ? expiry.toUTC() : QDateTime();
    // The token is stored before the flow is torn down.
    StopSignIn();
    // Queued, so receivers run from the event loop after the flow's own handler has returned.
    QMetaObject::invokeMethod(
        this, [this] { emit ReceivedAccessToken(); }, Qt::QueuedConnection);
}

void TCloudGCalendar::SignInError(const QString &message)
{
    StopSignIn();
    // The message is captured by value, since the queued call runs after this returns.
    QMetaObject::invokeMethod(
        this, [this, message] { emit SignInFailed(message); }, Qt::QueuedConnection);
}

void TCloudGCalendar::StopSignIn()
{
    // The flow's own handlers of a reply still under way go first: they would outlive it.
    for (const QPointer<QNetworkReply> &r : std::as_const(signInNet->replies)) {
        if (!r)
            continue;
        r->disconnect();
        r->abort();
        r->deleteLater();
    }
    signInNet->replies.clear();
    if (flow) {
        // The flow's signals to the client are cut and its token emptied before its deferred
        // deletion.
        flow->disconnect(this);
        flow->setToken(QString());
        flow->deleteLater();
    }
    flow = nullptr;
    if (listener) {
        // Closed at once, so the port is free for the next sign-in even before the deletion runs.
        listener->close();
        listener->deleteLater();
    }
    listener = nullptr;
    if (answers)
        answers->deleteLater();
    answers = nullptr;
    signInLimit.stop();
    // Clearing state makes any answer still on its way count as foreign.
    state.clear();
    verifier.clear();
}

void TCloudGCalendar::ClearTokens()
{
    StopSignIn();
    // The bytes are overwritten before the array is emptied.
    accessToken.fill('\0');
    accessToken.clear();
    tokenExpiry = QDateTime();
}

TCloudResult TCloudGCalendar::Logout()
{
    // With no token or no revoke address, there is nothing to revoke and the result is success.
    if (accessToken.isEmpty() || !revokeUrl.isValid())
        return {};
    // The token goes in a form body without a bearer header. Logout does not clear the token
    // itself.
    const Answer a = Send("POST", revokeUrl, "token=" + QUrl::toPercentEncoding(QString::fromUtf8(accessToken)),
                          "application/x-www-form-urlencoded", false);
    if (!a.Ok())
        return Failure(a, QStringLiteral("The Google sign-in could not be revoked"));
    return {};
}

// ---------------------------------------------------------------- requests

TCloudGCalendar::Answer TCloudGCalendar::Send(const QByteArray &verb, const QUrl &url, const QByteArray &body,
                                              const QByteArray &contentType, bool withToken)
{
    Answer a;
    // One request at a time: a Send started while another waits in its nested loop, for example
    // from a timer, returns busy without sending.
    if (busy) {
        a.busy = true;
        return a;
    }
    if (withToken && accessToken.isEmpty()) {
        a.noToken = true;
        return a;
    }
    busy = true;
    // Resets busy on every return path.
    struct Unbusy {
        bool &b;
        ~Unbusy() { b = false; }
    } unbusy{busy};
    const BusyCursor cursor;

    QNetworkRequest request(url);
    request.setTransferTimeout(TransferTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Accept", "application/json");
    if (withToken)
        request.setRawHeader("Authorization", "Bearer " + accessToken);
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    // sendCustomRequest carries any verb, PATCH included.
    QNetworkReply *reply = net.sendCustomRequest(request, verb, body);

    // The nested loop runs network and timer events but no user input, so no click can start
    // another action while a request waits.
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    // The deadline bounds the whole request, while the transfer time-out ends a reply that stays
    // idle too long.
    connect(&deadline, &QTimer::timeout, reply, [&] {
        a.timedOut = true;
        reply->abort();
    });
    // Returns true only the first time the size passes MaxAnswerBytes; the body is dropped and the
    // reply aborted. Example: a Content-Length above the cap aborts the reply before any body is
    // read.
    auto overCap = [&](qint64 size) {
        if (size <= MaxAnswerBytes || a.tooLarge)
            return false;
        a.tooLarge = true;
        a.body.clear();
        reply->abort();
        return true;
    };
    connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            overCap(length.toLongLong());
    });
    // Each chunk is checked against the cap before it is appended.
    connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        if (a.tooLarge)
            return;
        if (!overCap(a.body.size() + reply->bytesAvailable()))
            a.body += reply->readAll();
    });
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    deadline.start(RequestTimeoutMs);
    // A reply that has already finished skips the loop.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    deadline.stop();
    // The loop ended without the reply finishing, so it was quit from elsewhere.
    if (!reply->isFinished()) {
        // The event loop was told to end (the program is closing).
        a.interrupted = true;
        reply->disconnect();
        reply->abort();
    }
    // Data that arrived with the end of the reply is read here, under the same cap.
    if (reply->isOpen() && !a.tooLarge && !overCap(a.body.size() + reply->bytesAvailable()))
        a.body += reply->readAll();
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.error = reply->error();
    // Other than a size abort or an interruption, a cancelled reply was ended by the deadline or
    // the transfer time-out.
    if (a.error == QNetworkReply::OperationCanceledError && !a.tooLarge && !a.interrupted)
        a.timedOut = true;   // the transfer time-out ends a reply this way
    // A refusal carries an HTTP status; the reply's error for it is not a network failure.
    if (a.status >= 400 && a.error != QNetworkReply::OperationCanceledError)
        a.error = QNetworkReply::NoError;
    reply->disconnect();
    reply->deleteLater();
    return a;
}

// The local reasons (busy, no token, closing, too large, time-out) are tested first, then network
// errors, then the HTTP status. Example: a 429 reads "what: Google Calendar asks for fewer
// requests (429)...".
TCloudResult TCloudGCalendar::Failure(const Answer &a, const QString &what) const
{
    QString why;
    if (a.busy)
        why = QStringLiteral("another request to Google Calendar is still under way.");
    else if (a.noToken)
        why = QStringLiteral("the program is not signed in to Google Calendar. Please connect again.");
    else if (a.interrupted)
        why = QStringLiteral("the program is closing.");
    else if (a.tooLarge)
        why = QStringLiteral("the answer of Google Calendar was larger than %1 MB and was cut off.")
                  .arg(MaxAnswerBytes / (1024 * 1024));
    else if (a.timedOut)
        why = QStringLiteral("Google Calendar did not answer in time.");
    else if (a.status == 0 || a.error != QNetworkReply::NoError)
        why = NetworkText(a.error);
    else if (a.status == 401)
        why = QStringLiteral("Google Calendar no longer accepts the sign-in (401). Please disconnect and "
                             "connect again.");
    else if (a.status == 403)
        why = QStringLiteral("Google Calendar refused access (403).") + ServiceMessage(a.body);
    else if (a.status == 404)
        why = QStringLiteral("the calendar or the event was not found (404).");
    else if (a.status == 409)
        why = QStringLiteral("Google Calendar reports a conflict with an event that exists (409).");
    else if (a.status == 410)
        why = QStringLiteral("the event has been deleted already (410).");
    else if (a.status == 429)
        why = QStringLiteral("Google Calendar asks for fewer requests (429). Please try again in a minute.");
    else if (a.status >= 500)
        why = QStringLiteral("Google Calendar failed (%1). Please try again later.").arg(a.status);
    else
        why = QStringLiteral("Google Calendar refused the request (%1).").arg(a.status) + ServiceMessage(a.body);
    return Fail(what + QStringLiteral(": ") + why, a.status);
}

QUrl TCloudGCalendar::CalendarUrl(const QStringList &segments, const QList<QPair<QString, QString>> &query) const
{
    QByteArray path = calendarBase.toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment);
    while (path.endsWith('/'))
        path.chop(1);
    for (const QString &s : segments)
        path += '/' + QUrl::toPercentEncoding(s);
    QUrl url = QUrl::fromEncoded(path, QUrl::StrictMode);
    if (!query.isEmpty()) {
        QUrlQuery q;
        // Keys and values are percent-encoded first, so a '+' in a time offset is not read as a
        // space.
        for (const auto &kv : query)
            q.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(kv.first)),
                           QString::fromLatin1(QUrl::toPercentEncoding(kv.second)));
        url.setQuery(q);
    }
    return url;
}

// ---------------------------------------------------------------- calendars and events

TCloudResult TCloudGCalendar::GetPages(const QStringList &segments, const QList<QPair<QString, QString>> &query,
                                       const QString &what, const std::function<void(const QJsonArray &)> &take)
{
    // Follows nextPageToken and calls take once per page. After MaxPages pages it stops with Cut
    // set and keeps what was taken. Example: with MaxPages 4 and PageSize 250, at most 1000 items
    // arrive.
    QString pageToken;
    for (int page = 0;; ++page) {
        if (page == MaxPages) {
            TCloudResult r;
            r.Cut = true;
            return r;
        }
        QList<QPair<QString, QString>> q = query;
        q.append({QStringLiteral("maxResults"), QString::number(PageSize)});
        if (!pageToken.isEmpty())
            q.append({QStringLiteral("pageToken"), pageToken});
        const Answer a = Send("GET", CalendarUrl(segments, q), {}, {}, true);
        if (!a.Ok())
            return Failure(a, what);
        QJsonObject o;
        if (!ParseObject(a.body, o))
            return BadAnswer(what);
        take(o.value(QLatin1String("items")).toArray());
        pageToken = o.value(QLatin1String("nextPageToken")).toString();
        // A missing page token means the last page was read.
        if (pageToken.isEmpty())
            return {};
    }
}

TCloudResult TCloudGCalendar::GetCalendars()
{
    // Cleared first, and cleared again on failure, so a partly read list is never left.
    Calendars.clear();
    TCloudResult r = GetPages({QStringLiteral("users"), QStringLiteral("me"), QStringLiteral("calendarList")}, {},
                              QStringLiteral("The list of Google calendars could not be read"), [this](const QJsonArray &items) {
                                  for (const QJsonValue &v : items) {
                                      const QJsonObject c = v.toObject();
                                      TGCalendar cal;
                                      cal.ID = c.value(QLatin1String("id")).toString();
                                      if (cal.ID.isEmpty())
                                          continue;
                                      // The account's own name for the calendar comes before the
                                      // calendar's summary.
                                      cal.Summary = c.value(QLatin1String("summaryOverride")).toString();
                                      if (cal.Summary.isEmpty())
                                          cal.Summary = c.value(QLatin1String("summary")).toString();
                                      // A missing or unreadable colour gives an invalid QColor.
                                      cal.BackgroundColor = QColor(c.value(QLatin1String("backgroundColor")).toString());
                                      Calendars.append(cal);
                                  }
                              });
    if (!r)
        Calendars.clear();
    else if (r.Cut)
        r.Message = QStringLiteral("The account has more calendars than Larkdex Desk lists: only the first %1 "
                                   "are shown.")
                        .arg(Calendars.size());
    return r;
}

TCloudResult TCloudGCalendar::GetCalendar(const QString &calendarId, const QDateTime &from, const QDateTime &to)
{
    Items.clear();
    // One LocalZone, with its offset checks, serves every page of this read.
    const LocalZone zone;
    TCloudResult r =
        GetPages({QStringLiteral("calendars"), calendarId, QStringLiteral("events")},
                 {{QStringLiteral("timeMin"), from.toUTC().toString(Qt::ISODate)},
                  {QStringLiteral("timeMax"), to.toUTC().toString(Qt::ISODate)},
                  {QStringLiteral("singleEvents"), QStringLiteral("true")},
                  {QStringLiteral("orderBy"), QStringLiteral("startTime")}},
                 QStringLiteral("The events of the Google calendar could not be read"), [&](const QJsonArray &items) {
                     Items.reserve(Items.size() + items.size());
                     for (const QJsonValue &v : items) {
                         TGCalendarItem it;
                         if (ParseEvent(v.toObject(), calendarId, zone, it))
                             Items.append(std::move(it));
                     }
                 });
    if (!r)
        Items.clear();
    else if (r.Cut)
        r.Message = QStringLiteral("The calendar holds more events than Larkdex Desk lists: only the first %1 "
                                   "are shown.")
                        .arg(Items.size());
    return r;
}

TCloudResult TCloudGCalendar::Add(TGCalendarItem &item)
{
    static const QString what = QStringLiteral("The event could not be created in Google Calendar");
    // The item's CalendarID names the calendar the event is created in.
    const Answer a = Send("POST", CalendarUrl({QStringLiteral("calendars"), item.CalendarID, QStringLiteral("events")}),
                          EventBody(item, false), "application/json", true);
    if (!a.Ok())
        return Failure(a, what);
    QJsonObject o;
    if (!ParseObject(a.body, o) || o.value(QLatin1String("id")).toString().isEmpty())
        return BadAnswer(what);
    // The service's ID is written into the caller's item before it is added to Items.
    item.ID = o.value(QLatin1String("id")).toString();
    Items.append(item);
    return {};
}

TCloudResult TCloudGCalendar::Update(const TGCalendarItem &item)
{
    static const QString what = QStringLiteral("The change could not be sent to Google Calendar");
    // An item without an ID fails without a request.
    if (item.ID.isEmpty())
        return Fail(what + QStringLiteral(": the item stands for no Google event."));
    const Answer a = Send("PATCH", CalendarUrl({QStringLiteral("calendars"), item.CalendarID, QStringLiteral("events"), item.ID}),
                          EventBody(item, true), "application/json", true);
    if (!a.Ok())
        return Failure(a, what);
    // Local copies change only after the service accepted; every item with that ID is replaced.
    for (TGCalendarItem &it : Items)
        if (it.ID == item.ID)
            it = item;
    return {};
}

TCloudResult TCloudGCalendar::Delete(const TGCalendarItem &item)
{
    static const QString what = QStringLiteral("The event could not be deleted from Google Calendar");
    if (item.ID.isEmpty())
        return Fail(what + QStringLiteral(": the item stands for no Google event."));
    const Answer a = Send(
        "DELETE", CalendarUrl({QStringLiteral("calendars"), item.CalendarID, QStringLiteral("events"), item.ID}), {}, {}, true);
    // Gone already is what was asked for.
    if (!a.Ok() && !(a.status == 410 && a.error == QNetworkReply::NoError && !a.timedOut))
        return Failure(a, what);
    return {};
}

const TGCalendarItem *TCloudGCalendar::FindItem(const QString &id) const
{
    // An empty ID matches nothing. The pointer stays valid only until Items changes.
    if (id.isEmpty())
        return nullptr;
    for (const TGCalendarItem &it : Items)
        if (it.ID == id)
            return &it;
    return nullptr;
}
