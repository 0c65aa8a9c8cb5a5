#include "support/fake_render_helper.h"

#include "platform/render_helper.h"

#include <QCoreApplication>

namespace ormelune {

FakeRenderHelper::FakeRenderHelper(const QByteArray &answers)
{
    RenderHelper::setExecutablePathForTesting(path());
    setAnswers(answers);
}

FakeRenderHelper::~FakeRenderHelper()
{
    RenderHelper::setExecutablePathForTesting({});
    qunsetenv("ORMELUNE_FAKE_ANSWERS");
}

void FakeRenderHelper::setAnswers(const QByteArray &answers)
{
    qputenv("ORMELUNE_FAKE_ANSWERS", answers);
}

QString FakeRenderHelper::path()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/fake-ormelune-render");
}

} // namespace ormelune
