/*
 * Opens the help dialogs of a real program window and reads them back over D-Bus from within the
 * same process. The accessibility bus's address comes first, from the session bus; after that a
 * window is built for every data row and the row waits until the registry lists it. Lookups go
 * from the registry to the program, then to its windows, then to the parts of a dialog, all
 * through ask(). A failed or late answer turns into an empty list or string, so the polling macros
 * simply try again until their time is up.
 */
#include "action_delay.h"
#include "controllers/language_controller.h"
#include "program_window.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QWidget>
#include <QtTest>

#include <memory>

namespace {

// Joined with the registry's service name, this path leads to the list of running applications,
// where the search for the program starts.
const QString rootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");

// One object on the accessibility bus: the connection that serves it and its path.
struct Node
{
    // Kept for each node, since the registry's children belong to other connections than the
    // registry itself. An empty service means that nothing was found.
    QString service;
    QString path;
};

} // namespace

// The menus' dialogs as a screen reader on Linux meets them: through AT-SPI, on the accessibility bus
// of a private session under a virtual display (CTest starts the test so). The program answers the
// questions itself, so each is asked without blocking and waited for with the event loop running.
class TestScreenReaderBus : public QObject
{
    Q_OBJECT

private:
    // Built anew by init() and dropped by cleanup() around every data row, so no row works on the
    // window of the one before.
    std::unique_ptr<ProgramWindow> _window;
    // Set once by initTestCase(); bus() can't connect before that.
    QString _busAddress;

    QDBusConnection bus() const
    {
        // Qt keeps connections by name, so repeated calls get the one "reader" connection back and
        // don't open another.
        return QDBusConnection::connectToBus(_busAddress, QStringLiteral("reader"));
    }

    QDBusMessage ask(const Node &node, const QString &interface, const QString &method,
                     const QVariantList &arguments = {}) const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(node.service, node.path, interface, method);
        call.setArguments(arguments);
        QDBusPendingCall pending = bus().asyncCall(call, 5000);
        // The wait is a second longer than the call's own 5000 ms limit, so a silent peer normally
        // ends as an error reply. The empty message returned otherwise isn't a ReplyMessage
        // either, and the callers turn both away with the same check.
        if (!QTest::qWaitFor([&pending] { return pending.isFinished(); }, 6000))
            return {};
        return pending.reply();
    }

    QList<Node> children(const Node &node) const
    {
        QList<Node> found;
        const QDBusMessage reply = ask(node, accessibleInterface, QStringLiteral("GetChildren"));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return found;
        // The reply is an array of structures, each a service name and an object path. It arrives
        // undecoded, so the begin and end calls have to follow that nesting exactly.
        const auto list = reply.arguments().constFirst().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString service;
            QDBusObjectPath path;
            list.beginStructure();
            list >> service >> path;
            list.endStructure();
            found << Node{service, path.path()};
        }
        list.endArray();
        return found;
    }

    QString name(const Node &node) const
    {
        const QDBusMessage reply = ask(node, QStringLiteral("org.freedesktop.DBus.Properties"),
                                       QStringLiteral("Get"), {accessibleInterface, QStringLiteral("Name")});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        // Properties.Get wraps its answer in a D-Bus variant, so there are two layers to take off
        // before the string.
        return reply.arguments().constFirst().value<QDBusVariant>().variant().toString();
    }

    QString role(const Node &node) const
    {
        const QDBusMessage reply = ask(node, accessibleInterface, QStringLiteral("GetRoleName"));
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                   ? reply.arguments().constFirst().toString()
                   : QString();
    }

    // The program's root, as the registry lists the applications.
    Node program() const
    {
        // The first application with the right name wins. If the registry doesn't answer, the list
        // is empty and the result is a node without a service.
        for (const Node &application : children({QStringLiteral("org.a11y.atspi.Registry"), rootPath}))
            if (name(application) == QStringLiteral("Veldrin"))
                return application;
        return {};
    }

    // The program's windows with that role and name.
    QList<Node> windows(const QString &wantedRole, const QString &wantedName) const
    {
        // Nothing is cached: every call walks the bus again, which lets the tests poll it for
        // windows that come and go. A program not yet listed gives the same empty list as a
        // missing window.
        QList<Node> found;
        const Node root = program();
        if (root.service.isEmpty())
            return found;
        for (const Node &window : children(root))
            if (role(window) == wantedRole && name(window) == wantedName)
                found << window;
        return found;
    }

private slots:
    void initTestCase()
    {
        ProgramWindow::prepareApplication();
        QDBusMessage call =
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
        // Blocking is fine for this one call, because another process answers it and not the
        // program under test.
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
        _busAddress = reply.arguments().constFirst().toString();
        QVERIFY(bus().isConnected());
    }

    void init()
    {
        _window = std::make_unique<ProgramWindow>();
        QVERIFY(_window->show());
        // The main window shows up with the role "filler". Registration on the bus lags behind
        // show(), hence the long limit before a row may begin.
        QTRY_VERIFY_WITH_TIMEOUT(!windows(QStringLiteral("filler"), QStringLiteral("Veldrin")).isEmpty(),
                                 15000);
    }

    void cleanup() { _window.reset(); }

    void dialogsAreListedWithTheirTexts_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text"); // how one of its parts' names begins

        // The menu item and the title need columns of their own: in English the item "Manual"
        // opens a dialog called "User Guide".
        QTest::newRow("manual zh") << "zh"
                                   << "使用说明"
                                   << "使用说明"
                                   << "解密工具使用步骤：";
        QTest::newRow("manual en") << "en"
                                   << "Manual"
                                   << "User Guide"
                                   << "Decryption Tool Instructions:";
        QTest::newRow("about zh") << "zh"
                                  << "关于"
                                  << "关于"
                                  << "这是阔梵专用秘密解密程序";
    }

    // Listed as a dialog named by its title, with its text among its parts (or theirs); gone once
    // Escape closes it.
    void dialogsAreListedWithTheirTexts()
    {
        QFETCH(QString, locale);
        QFETCH(QString, item);
        QFETCH(QString, title);
        QFETCH(QString, text);

        // The language has to be set before the menu is used, as the item is looked up by its text
        // in that language.
        _window->language().setLocale(QLocale(locale));
        QVERIFY(_window->chooseMenuItem(QStringLiteral("helpMenuButton"), item));
        passActionDelay();
        QList<Node> dialogs;
        // The assignment inside the condition keeps the list from the last poll for partNamed().
        // Exactly one dialog with the title is accepted, so a second copy would fail here.
        QTRY_VERIFY_WITH_TIMEOUT((dialogs = windows(QStringLiteral("dialog"), title)).size() == 1, 10000);

        // The manual's texts scroll, so they lie a few parts deeper than the About box's.
        const auto partNamed = [this, &dialogs, &text] {
            // Searches level by level, from the dialog's direct children down to four levels, and
            // stops early when a level is empty. The depth limit bounds the number of bus calls in
            // one attempt.
            QList<Node> parts = children(dialogs.constFirst());
            for (int depth = 0; depth < 4 && !parts.isEmpty(); ++depth) {
                QList<Node> deeper;
                for (const Node &part : std::as_const(parts)) {
                    if (name(part).startsWith(text))
                        return true;
                    deeper << children(part);
                }
                parts = deeper;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(partNamed(), 10000);

        // Escape must reach the dialog; were the main window still the active one, the key would
        // go there and the dialog would stay open.
        QWidget *dialog = QApplication::activeWindow();
        QVERIFY(dialog && dialog != &_window->frame());
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(windows(QStringLiteral("dialog"), title).isEmpty(), 10000);
    }
};

QTEST_MAIN(TestScreenReaderBus)
#include "test_screen_reader_bus.moc"
