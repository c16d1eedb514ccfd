// The router's table: a path finds its row by method, <NAME> segments come
// back as arguments, a path that takes other methods tells which, and one
// that matches no row finds nothing.
#include "Router.h"

#include <gtest/gtest.h>

namespace {

using panel::Body;
using panel::Router;
using Method = QHttpServerRequest::Method;
using operators::Action;

Router Table() {
    Router router;
    for (const auto& [method, pattern] :
         std::vector<std::pair<Method, const char*>>{{Method::Get, "/api/boxes/<box>"},
                                                     {Method::Delete, "/api/boxes/<box>"},
                                                     {Method::Post, "/api/boxes/<box>/settings"},
                                                     {Method::Get, "/"}}) {
        router.Add({method, QString::fromLatin1(pattern), Action::View, Body::None, {}});
    }
    return router;
}

TEST(Router, FindsTheRowOfTheMethodWithItsArguments) {
    const Router router = Table();
    const auto found =
        router.Find(Method::Post, {QStringLiteral("api"), QStringLiteral("boxes"),
                                   QStringLiteral("studio/a b"), QStringLiteral("settings")});
    ASSERT_NE(found.route, nullptr);
    EXPECT_EQ(found.route->pattern, QStringLiteral("/api/boxes/<box>/settings"));
    EXPECT_EQ(found.arguments, QStringList{QStringLiteral("studio/a b")});
    ASSERT_NE(router.Find(Method::Get, {}).route, nullptr);
}

TEST(Router, TellsTheMethodsAPathTakes) {
    const auto found = Table().Find(
        Method::Put, {QStringLiteral("api"), QStringLiteral("boxes"), QStringLiteral("alpha")});
    EXPECT_EQ(found.route, nullptr);
    EXPECT_EQ(panel::MethodNames(found.methods), QByteArray("GET, DELETE"));
}

TEST(Router, FindsNothingForAnUnknownPath) {
    const Router router = Table();
    for (const QStringList& path :
         {QStringList{QStringLiteral("api")},
          QStringList{QStringLiteral("api"), QStringLiteral("boxes")},
          QStringList{QStringLiteral("api"), QStringLiteral("boxes"), QStringLiteral("a"),
                      QStringLiteral("settings"), QStringLiteral("more")}}) {
        const auto found = router.Find(Method::Get, path);
        EXPECT_EQ(found.route, nullptr) << path.join(QLatin1Char('/')).toStdString();
        EXPECT_TRUE(found.methods.isEmpty()) << path.join(QLatin1Char('/')).toStdString();
    }
}

} // namespace
