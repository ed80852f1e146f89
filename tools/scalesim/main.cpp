// vesk-scale-sim: a serial scale for machines without one. It creates a pseudo-terminal and links
// its device under --link PATH (or writes to an existing device given with --device) and sends
// telegrams framed like the demo database's scale row "VAGA_OD": start string, a header, the weight
// right-aligned in six characters, then four characters ending with the end string
// ("ST,GS,+ 123.4kg\r\n").
//
// On a pseudo-terminal it only talks while a program has the port open, and every time the port is
// opened again the sequence starts over with the next weight of the list, so each weighing sees its
// own readings.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

#include <utility>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void onSignal(int) { g_stop = 1; }

const char kEscapes[] = "\\r, \\n, \\t, \\\\ or \\x and two hex digits";

// "\r", "\n", "\t", "\xHH" and "\\" in framing options and raw lines. Anything else after a
// backslash is refused rather than guessed at: a scale that gets a NUL or a stray letter instead of
// the byte that was meant sends a telegram nobody asked for.
bool unescape(const QString &text, QByteArray *out, QString *error)
{
    const QByteArray in = text.toLatin1();
    out->clear();
    auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    for (int i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            *out += in[i];
            continue;
        }
        const char c = i + 1 < in.size() ? in[i + 1] : '\0';
        if (c == 'r' || c == 'n' || c == 't' || c == '\\') {
            *out += c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : '\\';
            ++i;
        } else if (c == 'x' && i + 3 < in.size() && hex(in[i + 2]) && hex(in[i + 3])) {
            *out += char(in.mid(i + 2, 2).toInt(nullptr, 16));
            i += 3;
        } else {
            const QByteArray bad = in.mid(i, c == 'x' ? 4 : 2);
            *error = QString("bad escape \"%1\" (use %2)").arg(QString::fromLatin1(bad), kEscapes);
            return false;
        }
    }
    return true;
}

struct Framing
{
    QByteArray start;
    QByteArray header;
    QByteArray end;
    QByteArray unit;
    int packetSize = 0;

    QByteArray telegram(const QByteArray &weight) const
    {
        QByteArray w = weight.rightJustified(6, ' ');
        QByteArray tail;
        if (end.size() >= 4) {
            tail = end;
        } else {
            tail = unit.left(4 - end.size()).leftJustified(4 - end.size(), ' ') + end;
        }
        QByteArray t = start + header + w + tail;
        if (end.isEmpty() && packetSize > t.size())
            t = start + header + QByteArray(packetSize - t.size(), ' ') + w + tail;
        return t;
    }
};

int fail(const QString &text)
{
    std::fprintf(stderr, "vesk-scale-sim: %s\n", qPrintable(text));
    return 2;
}

void makeRaw(int fd, speed_t speed)
{
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return;
    cfmakeraw(&t);
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    tcsetattr(fd, TCSANOW, &t);
}

speed_t speedOf(int baud)
{
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B9600;
    }
}

bool validWeight(const QString &w)
{
    return !w.trimmed().isEmpty() && w.trimmed().size() <= 6;
}

void drain(int fd)
{
    char junk[256];
    while (::read(fd, junk, sizeof junk) > 0) {}
}

// The far side of our pseudo-terminal. Whether a program has the port open right now is the
// master's hang-up state; that a program opened it is an inotify open event on the slave device.
// The events stay queued, so a program that closes the port and opens it again between two looks
// (a weighing that follows the last one at once) is still seen as a new opening.
class PtyWatch
{
public:
    ~PtyWatch()
    {
        if (m_inotify >= 0)
            ::close(m_inotify);
    }

    bool start(int master, const QByteArray &slave, QString *error)
    {
        m_master = master;
        m_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_inotify < 0 || inotify_add_watch(m_inotify, slave.constData(), IN_OPEN | IN_CLOSE) < 0) {
            *error = QString("cannot watch %1: %2").arg(QString::fromLocal8Bit(slave),
                                                      QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        return true;
    }
    int eventFd() const { return m_inotify; }

    // Takes in what happened since the last call; returns how many openings began.
    int update()
    {
        // Nobody has it open at this moment: whatever the events below say, no earlier opening is
        // still going on. That also mends the count when the kernel folds two equal events into one.
        if (hungUp())
            m_openCount = 0;
        int began = 0;
        alignas(inotify_event) char buf[4096];
        ssize_t n;
        while ((n = ::read(m_inotify, buf, sizeof buf)) > 0) {
            for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(buf + at);
                if (e->mask & IN_OPEN) {
                    if (m_openCount++ == 0)
                        ++began;
                } else if (e->mask & IN_CLOSE) {
                    m_openCount = std::max(0, m_openCount - 1);
                }
                at += ssize_t(sizeof(inotify_event)) + ssize_t(e->len);
            }
        }
        m_present = !hungUp();
        return began;
    }
    bool present() const { return m_present; }

private:
    bool hungUp() const
    {
        pollfd q{m_master, POLLIN, 0};
        ::poll(&q, 1, 0);
        if (q.revents & POLLIN)
            drain(m_master); // what the program writes to its scale goes nowhere
        return q.revents & POLLHUP;
    }

    int m_master = -1;
    int m_inotify = -1;
    int m_openCount = 0;
    bool m_present = false;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("vesk-scale-sim");
    QCommandLineParser p;
    p.setApplicationDescription(
        "Plays a serial scale. Usage: vesk-scale-sim (--link PATH | --device PATH) "
        "[--weight W [--interval MS] [--settle] | --stdin] [framing options]");
    p.addHelpOption();
    p.addOption({"link", "Create a pseudo-terminal and link its device at PATH.", "PATH"});
    p.addOption({"device", "Send to an existing serial device instead.", "PATH"});
    p.addOption({"weight", "Weight text to send repeatedly (at most six characters). A list such as "
                           "118.2,121.7 gives the next weight each time the port is opened again.",
                 "W", "100.0"});
    p.addOption({"interval", "Milliseconds between telegrams.", "MS", "500"});
    p.addOption({"settle", "Before the weight, send readings of 0.0 (outside the range).", });
    p.addOption({"settle-count", "How many out-of-range readings --settle sends.", "N", "3"});
    p.addOption({"stdin", "Send one telegram per line of standard input (the last line needs no "
                          "newline) and stop at its end; a line starting with '=' is sent as it "
                          "stands (escapes allowed)."});
    p.addOption({"start", "Start string (escapes \\r \\n \\t \\\\ \\xHH).", "TEXT", "ST"});
    p.addOption({"header", "Text between the start string and the weight (escapes allowed).", "TEXT",
                 ",GS,+"});
    p.addOption({"end", "End string (escapes \\r \\n \\t \\\\ \\xHH).", "TEXT", "\\r\\n"});
    p.addOption({"unit", "Unit text before the end string.", "TEXT", "kg"});
    p.addOption({"packet-size", "Telegram length when there is no end string.", "N", "0"});
    p.addOption({"baud", "Baud rate of --device.", "N", "9600"});
    p.addOption({"count", "Stop after N telegrams (0: never).", "N", "0"});
    p.addOption({"quiet", "Print nothing but errors."});
    if (!p.parse(app.arguments()))
        return fail(p.errorText() + "\n" + p.helpText());
    if (p.isSet("help")) {
        std::fputs(qPrintable(p.helpText()), stdout);
        return 0;
    }
    if (p.isSet("link") == p.isSet("device"))
        return fail("give exactly one of --link PATH or --device PATH (see --help)");
    if (!p.positionalArguments().isEmpty())
        return fail("unexpected argument: " + p.positionalArguments().first());
    bool ok = false;
    const int interval = p.value("interval").toInt(&ok);
    if (!ok || interval < 1)
        return fail("--interval needs a positive number of milliseconds");
    const int settleCount = p.value("settle-count").toInt(&ok);
    if (!ok || settleCount < 0)
        return fail("--settle-count needs a number");
    const int count = p.value("count").toInt(&ok);
    if (!ok || count < 0)
        return fail("--count needs a number");
    const QStringList weights = p.value("weight").split(',');
    for (const QString &w : weights)
        if (!p.isSet("stdin") && !validWeight(w))
            return fail("--weight needs texts of one to six characters, e.g. 123.4 or 118.2,121.7");
    Framing f;
    const std::pair<const char *, QByteArray *> escaped[] = {
        {"start", &f.start}, {"header", &f.header}, {"end", &f.end}};
    for (const auto &[name, field] : escaped) {
        QString error;
        if (!unescape(p.value(name), field, &error))
            return fail(QString("--%1: %2").arg(name, error));
    }
    f.unit = p.value("unit").toLatin1();
    f.packetSize = p.value("packet-size").toInt(&ok);
    if (!ok || f.packetSize < 0)
        return fail("--packet-size needs a number");
    const bool quiet = p.isSet("quiet");

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGHUP, onSignal);
    std::signal(SIGPIPE, SIG_IGN);

    int fd = -1;
    const bool pty = p.isSet("link");
    QString link;
    PtyWatch watch;
    if (pty) {
        fd = posix_openpt(O_RDWR | O_NOCTTY);
        if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0)
            return fail(QString("cannot create a pseudo-terminal: ") + std::strerror(errno));
        const QByteArray slave = ptsname(fd);
        // Raw from the start, and closed again before the watch begins: from here on every opening
        // is a program that wants to read.
        const int s = ::open(slave.constData(), O_RDWR | O_NOCTTY);
        if (s >= 0) {
            makeRaw(s, B9600);
            ::close(s);
        }
        QString error;
        if (!watch.start(fd, slave, &error))
            return fail(error);
        link = p.value("link");
        const QFileInfo li(link);
        if (li.isSymLink())
            QFile::remove(link);
        else if (li.exists())
            return fail(link + " exists and is not a link; not replacing it");
        if (::symlink(slave.constData(), QFile::encodeName(link).constData()) != 0)
            return fail("cannot link " + link + ": " + std::strerror(errno));
        if (!quiet)
            std::printf("vesk-scale-sim: %s linked at %s\n", slave.constData(), qPrintable(link));
    } else {
        fd = ::open(QFile::encodeName(p.value("device")).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return fail("cannot open " + p.value("device") + ": " + std::strerror(errno));
        makeRaw(fd, speedOf(p.value("baud").toInt()));
        if (!quiet)
            std::printf("vesk-scale-sim: sending to %s\n", qPrintable(p.value("device")));
    }
    std::fflush(stdout);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);

    // A device is always "open"; on the pseudo-terminal the watch tells. Openings seen while a
    // telegram was being written count for the loop that asks next.
    int openingsSeen = 0;
    auto update = [&]() {
        const int began = openingsSeen + (pty ? watch.update() : 0);
        openingsSeen = 0;
        return began;
    };
    auto present = [&]() { return !pty || watch.present(); };

    // Writes the whole of `data`: the pseudo-terminal (or the device) takes what its queue has room
    // for, and the rest waits until the reader has taken some. It stops when the port is closed or
    // opened again (the rest would reach another reader in the middle of a telegram), when the reader
    // takes nothing for kStallMs, or on a write error; `why` then says which. Returns the bytes taken.
    constexpr int kStallMs = 10000;
    auto writeAll = [&](const QByteArray &data, QString *why) {
        qsizetype done = 0;
        QElapsedTimer stall;
        stall.start();
        while (done < data.size()) {
            if (g_stop) {
                *why = "stopped";
                break;
            }
            if (pty) {
                const int began = watch.update();
                openingsSeen += began;
                if (!watch.present() || began > 0) {
                    *why = began > 0 ? "the port was opened again" : "the port was closed";
                    break;
                }
            }
            const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
            if (n > 0) {
                done += n;
                stall.restart();
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                *why = QString::fromLocal8Bit(std::strerror(errno));
                break;
            }
            if (stall.elapsed() >= kStallMs) {
                *why = QString("the reader took nothing for %1 s").arg(kStallMs / 1000);
                break;
            }
            pollfd q{fd, POLLOUT, 0};
            ::poll(&q, 1, 100);
        }
        return done;
    };

    auto shown = [](const QByteArray &telegram) {
        QByteArray t = telegram.size() > 80 ? telegram.left(40) : telegram;
        t.replace("\r", "\\r").replace("\n", "\\n");
        if (telegram.size() > 80)
            t += "... (" + QByteArray::number(telegram.size()) + " bytes)";
        return t;
    };

    int sent = 0;
    auto send = [&](const QByteArray &telegram) {
        QString why;
        const qsizetype done = writeAll(telegram, &why);
        ++sent;
        if (done < telegram.size()) {
            std::fprintf(stderr, "vesk-scale-sim: not sent: %lld of %lld bytes of %s (%s)\n",
                         static_cast<long long>(telegram.size() - done),
                         static_cast<long long>(telegram.size()), shown(telegram).constData(),
                         qPrintable(why));
            return;
        }
        if (!quiet) {
            std::printf("sent %s\n", shown(telegram).constData());
            std::fflush(stdout);
        }
    };

    // Sleeps until `ms` pass, the port is opened or closed, or (when `input`) standard input has
    // something. The master is only polled while a program is there: without one it reports a
    // hang-up at once. A short cap keeps a signal that lands just before the poll from being missed.
    auto waitFor = [&](int ms, bool input) {
        pollfd q[3];
        nfds_t n = 0;
        if (pty) {
            q[n++] = {watch.eventFd(), POLLIN, 0};
            if (watch.present())
                q[n++] = {fd, POLLIN, 0};
        }
        const nfds_t in = n;
        if (input)
            q[n++] = {STDIN_FILENO, POLLIN, 0};
        const int r = ::poll(q, n, std::min(ms, 250));
        return r > 0 && input && (q[in].revents & (POLLIN | POLLHUP | POLLERR));
    };

    if (p.isSet("stdin")) {
        QByteArray pending;
        bool inputOpen = true;
        auto sendLine = [&](QByteArray line) {
            line = line.trimmed();
            if (line.isEmpty())
                return;
            update();
            if (!present()) {
                std::fprintf(stderr, "vesk-scale-sim: the port is not open; not sent: %s\n",
                             shown(line).constData());
                return;
            }
            if (line.startsWith('=')) {
                QByteArray raw;
                QString error;
                if (unescape(QString::fromLatin1(line.mid(1)), &raw, &error))
                    send(raw);
                else
                    std::fprintf(stderr, "vesk-scale-sim: %s; not sent: %s\n", qPrintable(error),
                                 shown(line).constData());
            } else if (validWeight(QString::fromLatin1(line))) {
                send(f.telegram(line));
            } else {
                std::fprintf(stderr, "vesk-scale-sim: not a weight of up to six characters: %s\n",
                             shown(line).constData());
            }
        };
        while (!g_stop && inputOpen && (count == 0 || sent < count)) {
            update();
            if (!waitFor(250, true))
                continue;
            char buf[4096];
            const ssize_t r = ::read(STDIN_FILENO, buf, sizeof buf);
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                inputOpen = false;
            else
                pending.append(buf, int(r));
            qsizetype nl;
            while ((nl = pending.indexOf('\n')) >= 0 && (count == 0 || sent < count)) {
                sendLine(pending.left(nl));
                pending.remove(0, nl + 1);
            }
            // The input ended in the middle of a line: that line is the last one.
            if (!inputOpen && (count == 0 || sent < count))
                sendLine(pending);
        }
    } else {
        const QString weight0 = weights.first();
        int step = 0;     // position in the settle sequence of the current opening
        int opening = -1; // openings so far, for the list of weights
        QElapsedTimer clock;
        clock.start();
        qint64 due = 0;
        while (!g_stop && (count == 0 || sent < count)) {
            if (const int began = update()) {
                opening += began;
                step = 0;
                due = clock.elapsed(); // a new weighing hears from the scale at once
            }
            if (!present()) {
                waitFor(250, false);
                continue;
            }
            const qint64 now = clock.elapsed();
            if (now < due) {
                waitFor(int(due - now), false);
                continue;
            }
            const bool settling = p.isSet("settle") && step < settleCount;
            const QString weight = opening < 0 ? weight0 : weights.at(opening % weights.size());
            send(f.telegram(settling ? QByteArray("0.0") : weight.trimmed().toLatin1()));
            ++step;
            due = now + interval;
        }
    }

    // The last telegrams may still wait in the reader's input queue, and closing our side now
    // would hang the reader up and throw them away: give it a moment to take them, until it
    // closes the port or three seconds pass.
    if (pty && sent > 0) {
        QElapsedTimer linger;
        linger.start();
        update();
        while (!g_stop && watch.present() && linger.elapsed() < 3000) {
            waitFor(100, false);
            update();
        }
    } else if (!pty) {
        tcdrain(fd);
    }
    if (pty && !link.isEmpty() && QFileInfo(link).isSymLink())
        QFile::remove(link);
    ::close(fd);
    return 0;
}
