#pragma once

#include <QByteArray>
#include <QString>

namespace ormelune {

// While alive, every page helper started is the stand-in of
// tests/fakes/fake_render_helper.cpp, answering the requests with `answers`
// (see that file for what an entry may say); the real helper again after.
class FakeRenderHelper
{
public:
    explicit FakeRenderHelper(const QByteArray &answers = {});
    ~FakeRenderHelper();
    FakeRenderHelper(const FakeRenderHelper &) = delete;
    FakeRenderHelper &operator=(const FakeRenderHelper &) = delete;

    // For the helpers started from now on.
    void setAnswers(const QByteArray &answers);
    static QString path();
};

} // namespace ormelune
