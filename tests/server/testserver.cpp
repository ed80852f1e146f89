// vesk-test-server: starts and stops the test run's private Firebird server (the CTest fixture).
//   vesk-test-server start DIR STATE   a fresh server below DIR; port, pid and password go to STATE
//   vesk-test-server stop STATE        stops the server STATE names

#include "privateserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <exception>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args[0] == "start") {
        const QString dir = args[1];
        const QString state = args[2];
        // What an earlier, interrupted run left: its server and its files.
        testsupport::PrivateServer::stopFromState(state);
        QDir(dir).removeRecursively();
        try {
            testsupport::PrivateServer server(dir);
            server.start();
            server.saveState(state);
            server.release();
            out << "private Firebird server on 127.0.0.1 port " << server.port() << " (pid " << server.pid()
                << "), files in " << dir << "\n";
            return 0;
        } catch (const std::exception &e) {
            err << "The server tests cannot run: " << e.what() << "\n";
            return 1;
        }
    }
    if (args.size() == 2 && args[0] == "stop") {
        testsupport::PrivateServer::stopFromState(args[1]);
        return 0;
    }
    err << "usage: vesk-test-server start DIR STATE | stop STATE\n";
    return 2;
}
