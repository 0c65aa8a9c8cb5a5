#include "build/source_scan.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace ormelune {

namespace {

bool isIdentifierChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// The core's private include folder: what writes, which only the core's
// targets find. Its files mirror the folders they serve (core_private/
// repositories/x_writes.h is repositories/x_writes.h to the core).
constexpr char kCorePrivate[] = "core_private/";

// Resolves an include the way the build finds it: beside the including file,
// then from src/, then (the core's way) from src/core_private/. Anything else (Qt, the generated version header) is not
// ours.
QString resolveInclude(const QString &srcRoot, const QString &path, const QString &name)
{
    const QDir root(srcRoot);
    const QString beside = QDir::cleanPath(QFileInfo(path).path() + QLatin1Char('/') + name);
    if (!beside.startsWith(QLatin1String("../")) && QFileInfo(root.filePath(beside)).isFile())
        return beside;
    const QString fromRoot = QDir::cleanPath(name);
    if (!fromRoot.startsWith(QLatin1String("../")) && QFileInfo(root.filePath(fromRoot)).isFile())
        return fromRoot;
    // The core's private headers, which it includes by the folder they serve.
    if (!fromRoot.startsWith(QLatin1String("../"))
        && QFileInfo(root.filePath(QLatin1String(kCorePrivate) + fromRoot)).isFile())
        return fromRoot;
    return {};
}

class Lexer
{
public:
    Lexer(const QString &srcRoot, const QString &text, SourceFile &out) : m_root(srcRoot), m_text(text), m_out(out) { }

    void run()
    {
        lex();
        // A constant given in a function stands for its text in that function only.
        for (const auto &[name, index] : std::as_const(m_constants)) {
            const SourceLiteral &literal = m_out.literals.at(index);
            if (literal.function.isEmpty())
                m_out.constants.insert(name, literal.text);
            else
                m_out.localConstants[literal.function].insert(name, literal.text);
        }
    }

private:
    void lex()
    {
        bool lineStart = true;
        while (m_pos < m_text.size()) {
            const QChar c = m_text.at(m_pos);
            if (c == QLatin1Char('\n')) {
                // A directive continued on the next line stays a directive.
                const bool continued = inDirective() && m_pos > 0 && m_text.at(m_pos - 1) == QLatin1Char('\\');
                ++m_line;
                ++m_pos;
                if (continued)
                    m_directiveLine = m_line;
                lineStart = !continued;
                continue;
            }
            if (c.isSpace()) {
                ++m_pos;
                continue;
            }
            if (lineStart && c == QLatin1Char('#') && directive())
                continue;
            lineStart = false;
            if (!isIdentifierChar(c) || c.isDigit())
                forgetWordUnless(c);
            if (startsWith("//")) {
                skipTo(QStringLiteral("\n"), false);
            } else if (startsWith("/*")) {
                m_pos += 2;
                skipTo(QStringLiteral("*/"), true);
            } else if (c == QLatin1Char('"')) {
                const qsizetype at = m_pos;
                literal(m_line, at, plainString());
            } else if (c == QLatin1Char('\'')) {
                m_joinable = false;
                endChain();
                quoted(QLatin1Char('\''));
            } else if (c.isDigit()) {
                m_joinable = false;
                endChain();
                number();
            } else if (isIdentifierChar(c)) {
                identifier();
            } else {
                m_joinable = false;
                punctuation(c);
                ++m_pos;
            }
        }
    }

    // A call is a name and its "(" with nothing but spaces and comments
    // between them.
    void forgetWordUnless(QChar c)
    {
        if (c != QLatin1Char('(') && !startsWith("//") && !startsWith("/*"))
            m_lastWord = {};
    }

    bool startsWith(const char *s) const { return QStringView(m_text).mid(m_pos).startsWith(QLatin1String(s)); }

    // Moves past the next `end` (or to it, for a line end, so the line is counted).
    void skipTo(const QString &end, bool pastEnd)
    {
        const qsizetype found = m_text.indexOf(end, m_pos);
        const qsizetype stop = found < 0 ? m_text.size() : (pastEnd ? found + end.size() : found);
        m_line += int(QStringView(m_text).mid(m_pos, stop - m_pos).count(QLatin1Char('\n')));
        m_pos = stop;
    }

    // An include line is read whole; any other directive is lexed as code, so
    // that a literal in a #define is still seen.
    bool directive()
    {
        static const QRegularExpression include(QStringLiteral(R"(\G#\s*include\s*["<]([^">\n]+)[">])"));
        const QRegularExpressionMatch match = include.match(m_text, m_pos);
        endChain();
        if (!match.hasMatch()) {
            ++m_pos;
            m_directiveLine = m_line;
            return true;
        }
        const QString resolved = resolveInclude(m_root, m_out.path, match.captured(1));
        if (!resolved.isEmpty())
            m_out.includes.append({m_line, resolved});
        m_pos = match.capturedEnd();
        m_joinable = false;
        return true;
    }

    void literal(int line, qsizetype at, const QString &text)
    {
        if (m_joinable && !m_out.literals.isEmpty()) {
            m_out.literals.last().text += text;
            if (m_chain >= 0)
                m_out.literals[m_chain].expression += text;
            for (Frame &frame : m_frames)
                if (!frame.done && !frame.tokens.isEmpty() && frame.tokens.last().startsWith(QLatin1Char('"')))
                    frame.tokens.last() += text;
        } else if (m_chain >= 0 && m_chainState == Chain::Operand) {
            m_out.literals.append({line, text, readsAKey(at), m_function, {}, true, {}});
            m_out.literals[m_chain].expression += text;
            argumentToken(QLatin1Char('"') + text);
        } else {
            m_out.literals.append({line, text, readsAKey(at), m_function, text, false, holder()});
            constantNamed(m_out.literals.size() - 1);
            argumentToken(QLatin1Char('"') + text);
            m_chain = m_out.literals.size() - 1;
        }
        m_chainState = Chain::Piece;
        m_joinable = true;
    }

    // What follows a literal: "+" and an operand (a literal, a name, either
    // in the wrapper a literal takes) carry its statement on; anything else
    // ends it.
    void chainName(const QString &name)
    {
        static const QStringList wrappers{QStringLiteral("QStringLiteral"), QStringLiteral("QLatin1String"),
                                          QStringLiteral("QString"), QStringLiteral("QStringView")};
        if (m_chain < 0)
            return;
        if (m_chainState == Chain::Operand && wrappers.contains(name))
            return;
        if (m_chainState != Chain::Operand && m_chainState != Chain::Qualified) {
            endChain();
            return;
        }
        QString &expression = m_out.literals[m_chain].expression;
        if (m_chainState == Chain::Qualified)
            expression.chop(m_chainMarker); // Tables::kPhoto: the last name stands for it
        const QString marker = QLatin1Char('{') + name + QLatin1Char('}');
        expression += marker;
        m_chainMarker = marker.size();
        m_chainState = Chain::Name;
    }

    void chainPunctuation(const QString &mark)
    {
        if (m_chain < 0)
            return;
        const bool afterOperand = m_chainState == Chain::Piece || m_chainState == Chain::Name;
        if (mark == QLatin1String("::") && m_chainState == Chain::Name)
            m_chainState = Chain::Qualified;
        else if (mark == QLatin1String("::") && m_chainState == Chain::Operand)
            return; // QString::fromLatin1(
        else if (mark == QLatin1String("+") && afterOperand)
            m_chainState = Chain::Operand;
        else if (mark == QLatin1String("(") && m_chainState == Chain::Operand)
            return;
        else if (mark == QLatin1String(")") && afterOperand)
            m_chainState = Chain::Piece;
        else
            endChain();
    }

    void endChain() { m_chain = -1; }

    // The name a literal outside any function is given: the one before the
    // "=", "[" or "(" of its declaration, else the last name (const QString
    // kSql{…}).
    static QString holderOf(const QStringList &top)
    {
        for (qsizetype i = 0; i < top.size(); ++i)
            if (top.at(i) == QLatin1String("=") || top.at(i) == QLatin1String("[") || top.at(i) == QLatin1String("("))
                return i > 0 && isName(top.at(i - 1)) ? top.at(i - 1) : QString();
        return !top.isEmpty() && isName(top.last()) ? top.last() : QString();
    }

    QString holder() const
    {
        if (!m_function.isEmpty())
            return {};
        if (atNamespaceScope())
            return holderOf(m_top);
        for (qsizetype i = m_holders.size() - 1; i >= 0; --i)
            if (!m_holders.at(i).isEmpty())
                return m_holders.at(i);
        return {};
    }

    // name = "…" or name = QStringLiteral("…"): the name stands for the text.
    void constantNamed(qsizetype literalIndex)
    {
        const qsizetype n = m_recent.size();
        const auto at = [&](qsizetype back) { return back <= n ? m_recent.at(n - back) : QString(); };
        static const QStringList wrappers{QStringLiteral("QStringLiteral"), QStringLiteral("QLatin1String"),
                                          QStringLiteral("QString"), QStringLiteral("QStringView")};
        qsizetype back = 1;
        if (at(1) == QLatin1String("(") && wrappers.contains(at(2)))
            back = 3;
        if (at(back) == QLatin1String("=") && isName(at(back + 1)))
            m_constants.append({at(back + 1), literalIndex});
    }

    static bool isName(const QString &token)
    {
        return !token.isEmpty() && (token.at(0).isLetter() || token.at(0) == QLatin1Char('_'));
    }

    // A token of the first argument of each call whose parentheses are open
    // and whose first argument is not over.
    void argumentToken(const QString &token)
    {
        for (Frame &frame : m_frames)
            if (!frame.done)
                frame.tokens.append(token);
    }

    // The literal from `at` to here is a lookup's key whose value is read
    // as a plain value: x.value("…").toString(), x["…"].toInt(), bare or in
    // the wrapper a literal takes.
    bool readsAKey(qsizetype at) const
    {
        static const QRegularExpression before(
            QStringLiteral(R"((?:(?:\.|->)\s*value\s*\(|\[)\s*)"
                           R"((?:(?:QStringLiteral|QLatin1String|QString|QStringView)\s*\(\s*)?$)"));
        static const QRegularExpression after(QStringLiteral(R"(^\s*(?:\)\s*)?[\)\]]\s*\.\s*to[A-Z]\w*\s*\()"));
        const qsizetype from = qMax<qsizetype>(0, at - 80);
        return before.match(QStringView(m_text).mid(from, at - from)).hasMatch()
            && after.match(QStringView(m_text).mid(m_pos, 80)).hasMatch();
    }

    QString quoted(QChar quote)
    {
        const qsizetype start = ++m_pos;
        while (m_pos < m_text.size() && m_text.at(m_pos) != quote && m_text.at(m_pos) != QLatin1Char('\n'))
            m_pos += m_text.at(m_pos) == QLatin1Char('\\') ? 2 : 1;
        const QString body = m_text.mid(start, m_pos - start);
        ++m_pos;
        return body;
    }

    QString plainString() { return quoted(QLatin1Char('"')); }

    QString rawString()
    {
        const qsizetype open = m_text.indexOf(QLatin1Char('('), m_pos);
        const QString delimiter = m_text.mid(m_pos + 1, open - m_pos - 1);
        const QString close = QLatin1Char(')') + delimiter + QLatin1Char('"');
        const qsizetype end = m_text.indexOf(close, open);
        const qsizetype stop = end < 0 ? m_text.size() : end;
        const QString body = m_text.mid(open + 1, stop - open - 1);
        m_line += int(body.count(QLatin1Char('\n')));
        m_pos = end < 0 ? m_text.size() : end + close.size();
        return body;
    }

    // A pp-number: 1'000 holds quotes that open no character literal.
    void number()
    {
        while (m_pos < m_text.size()
               && (isIdentifierChar(m_text.at(m_pos)) || m_text.at(m_pos) == QLatin1Char('.')
                   || m_text.at(m_pos) == QLatin1Char('\'')))
            ++m_pos;
    }

    // An identifier, or the prefix of a literal (u8"…", R"(…)", LR"x(…)x").
    void identifier()
    {
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && isIdentifierChar(m_text.at(m_pos)))
            ++m_pos;
        const QString word = m_text.mid(start, m_pos - start);
        static const QStringList prefixes{QStringLiteral("u8"), QStringLiteral("u"), QStringLiteral("U"),
                                          QStringLiteral("L")};
        const bool quoteNext = m_pos < m_text.size() && m_text.at(m_pos) == QLatin1Char('"');
        if (quoteNext)
            m_lastWord = {};
        if (quoteNext
            && (word == QLatin1String("R")
                || (word.endsWith(QLatin1Char('R')) && prefixes.contains(word.chopped(1))))) {
            const int line = m_line;
            literal(line, start, rawString());
        } else if (quoteNext && prefixes.contains(word)) {
            const int line = m_line;
            literal(line, start, plainString());
        } else {
            m_joinable = false;
            codeWord(word);
        }
    }

    bool inDirective() const { return m_directiveLine == m_line; }

    // Only namespaces enclose the current point, none of them ours.
    bool atForeignNamespaceScope() const
    {
        return std::all_of(m_blocks.begin(), m_blocks.end(), [](Block b) { return b == Block::ForeignNamespace; });
    }

    // The last few words and "::" of the code, to tell what a name follows.
    void remember(const QString &token)
    {
        m_recent.append(token);
        if (m_recent.size() > 8)
            m_recent.removeFirst();
    }

    void rowName()
    {
        const qsizetype n = m_recent.size();
        const auto at = [&](qsizetype back) { return back <= n ? m_recent.at(n - back) : QString(); };
        const auto isClassKey = [](const QString &w) {
            return w == QLatin1String("class") || w == QLatin1String("struct");
        };
        QString kind = QStringLiteral("used");
        if (isClassKey(at(1)) || (at(1) == QLatin1String("::") && isClassKey(at(3))))
            kind = QStringLiteral("declared");
        else if (at(1) == QLatin1String("::") && !at(2).isEmpty() && at(2) != QLatin1String("ormelune")
                 && at(2) != QLatin1String("::"))
            kind = QStringLiteral("nested");
        m_out.rowNames.append({m_line, kind});
    }

    void codeWord(const QString &name)
    {
        if (inDirective())
            return;
        if (name == QLatin1String("Row"))
            rowName();
        chainName(name);
        if (!m_function.isEmpty())
            m_out.functionsNaming[name].insert(m_function);
        argumentToken(name);
        if (atNamespaceScope())
            m_top.append(name);
        remember(name);
        m_lastWord = {m_line, name};
        static const QRegularExpression underscored(QStringLiteral("^_[a-z]"));
        if (underscored.match(name).hasMatch())
            m_out.underscored.append({m_line, name});
        if (atForeignNamespaceScope()) {
            if (m_statement.isEmpty())
                m_statementLine = m_line;
            m_statement.append(name);
        }
    }

    void punctuation(QChar c)
    {
        if (inDirective())
            return;
        if (c == QLatin1Char(':') && m_pos + 1 < m_text.size() && m_text.at(m_pos + 1) == QLatin1Char(':')) {
            chainPunctuation(QStringLiteral("::"));
            remember(QStringLiteral("::"));
            argumentToken(QStringLiteral("::"));
            if (atNamespaceScope())
                m_top.append(QStringLiteral("::"));
            ++m_pos; // the second colon
            return;
        }
        chainPunctuation(QString(c));
        const bool functionBody = c == QLatin1Char('{') && atNamespaceScope() && opensFunctionBody();
        const bool namespaceInOurs = c == QLatin1Char('{') && atNamespaceScope() && !atForeignNamespaceScope()
            && m_top.value(0) == QLatin1String("namespace");
        const bool braceInitialiser =
            c == QLatin1Char('{') && !functionBody && atNamespaceScope() && m_top.contains(QStringLiteral("("));
        if (atNamespaceScope() && c != QLatin1Char('{') && c != QLatin1Char('}') && c != QLatin1Char(';'))
            m_top.append(QString(c));
        remember(QString(c));
        if (c == QLatin1Char('(') && !m_lastWord.text.isEmpty()) {
            m_out.calls.append(m_lastWord);
            callSite();
        }
        if (c == QLatin1Char('(')) {
            argumentToken(QStringLiteral("("));
            const bool called = !m_lastWord.text.isEmpty();
            m_frames.append({called ? m_out.callSites.size() - 1 : -1, calleeName(called), {}, false});
            m_parens.append(m_lastWord.text);
        } else if (c == QLatin1Char(')') && !m_parens.isEmpty()) {
            m_parens.removeLast();
            if (!m_frames.isEmpty()) {
                const Frame frame = m_frames.takeLast();
                if (frame.callSite >= 0)
                    m_out.callSites[frame.callSite].firstArgument = frame.tokens;
                m_lastClosed = frame.callee;
            }
            argumentToken(QStringLiteral(")"));
        } else if (c == QLatin1Char(',')) {
            if (!m_frames.isEmpty())
                m_frames.last().done = true;
            argumentToken(QStringLiteral(","));
        } else {
            argumentToken(QString(c));
        }
        if (c == QLatin1Char('{') || c == QLatin1Char(';'))
            m_lastClosed.clear();
        const bool tracked = atForeignNamespaceScope();
        if (c == QLatin1Char('{')) {
            if (functionBody) {
                m_function = functionName();
                if (!m_function.isEmpty())
                    m_out.functions.append({m_line, m_function});
                m_functionDepth = m_blocks.size();
            }
            m_holders.append(functionBody || namespaceInOurs || m_top.value(0) == QLatin1String("namespace")
                                 ? QString()
                                 : (atNamespaceScope() ? holderOf(m_top) : QString()));
            if (!braceInitialiser)
                m_top.clear();
            Block block = braceInitialiser ? Block::Initialiser : Block::Other;
            // namespace, namespace x, namespace ormelune::x (the names alone are kept)
            if (tracked && m_statement.value(0) == QLatin1String("namespace")
                && !m_statement.contains(QStringLiteral("=")) && !m_statement.contains(QStringLiteral("(")))
                block = m_statement.value(1) == QLatin1String("ormelune") ? Block::Ours : Block::ForeignNamespace;
            else if (tracked && m_statement.value(0) == QLatin1String("extern") && m_statement.size() == 1)
                block = Block::ForeignNamespace; // extern "C" { … }
            else if (tracked)
                outside();
            else if (namespaceInOurs)
                block = Block::Ours; // a namespace inside ours (anonymous, AuditFixes…)
            m_blocks.append(block);
            m_statement.clear();
        } else if (c == QLatin1Char('}')) {
            const bool initialiser = !m_blocks.isEmpty() && m_blocks.last() == Block::Initialiser;
            if (!m_blocks.isEmpty())
                m_blocks.removeLast();
            if (!m_holders.isEmpty())
                m_holders.removeLast();
            if (!m_function.isEmpty() && m_blocks.size() == m_functionDepth)
                m_function.clear();
            if (!initialiser)
                m_top.clear();
            else if (atNamespaceScope())
                m_top.append(QStringLiteral("}"));
            m_statement.clear();
        } else if (c == QLatin1Char(';')) {
            if (atNamespaceScope())
                m_top.clear();
            if (tracked && !isDeclarationOnly())
                outside();
            m_statement.clear();
        } else if (tracked && !m_statement.isEmpty() && (c == QLatin1Char('=') || c == QLatin1Char('('))) {
            m_statement.append(QString(c));
        }
    }

    // A forward declaration (class X; template <…> class X;), an extern
    // variable of the system, or a macro at file scope (Q_DECLARE_METATYPE…).
    bool isDeclarationOnly() const
    {
        if (m_statement.isEmpty())
            return true;
        const QString &first = m_statement.first();
        if (first == QLatin1String("extern"))
            return true;
        if ((first == QLatin1String("class") || first == QLatin1String("struct")) && m_statement.size() == 2)
            return true;
        if (first == QLatin1String("template") && !m_statement.contains(QStringLiteral("="))
            && !m_statement.contains(QStringLiteral("(")))
            return true;
        static const QRegularExpression macro(QStringLiteral("^[A-Z][A-Z0-9_]+$"));
        return macro.match(first).hasMatch();
    }

    // The call whose "(" was just remembered: m_recent ends with its name
    // and the "(".
    void callSite()
    {
        const qsizetype n = m_recent.size();
        const auto at = [&](qsizetype back) { return back <= n ? m_recent.at(n - back) : QString(); };
        SourceCall call{m_lastWord.line, m_lastWord.text, {}, {}, false, m_parens, m_function, {}, {}};
        const QString before = at(3);
        if (before == QLatin1String(".") || before == QLatin1String("::")) {
            call.reach = before;
            if (before == QLatin1String("::"))
                call.qualifier = at(4);
            else
                call.receiver = receiverAt(at(4));
        } else if (before == QLatin1String(">") && at(4) == QLatin1String("-")) {
            call.reach = QStringLiteral("->");
            call.receiver = receiverAt(at(5));
        } else if (!before.isEmpty() && isIdentifierChar(before.at(0)) && before != QLatin1String("return")
                   && before != QLatin1String("throw") && before != QLatin1String("co_return")) {
            call.declared = true;
        }
        m_out.callSites.append(call);
    }

    // What a call is made on, from the token before its "." or "->".
    QString receiverAt(const QString &token) const
    {
        if (token == QLatin1String(")"))
            return m_lastClosed.isEmpty() ? QString() : m_lastClosed + QStringLiteral("()");
        return isName(token) ? token : QString();
    }

    // The name of the call whose "(" is being read, with its qualifier.
    QString calleeName(bool called) const
    {
        if (!called)
            return {};
        const qsizetype n = m_recent.size();
        const auto at = [&](qsizetype back) { return back <= n ? m_recent.at(n - back) : QString(); };
        if (at(3) == QLatin1String("::") && isName(at(4)))
            return at(4) + QStringLiteral("::") + m_lastWord.text;
        return m_lastWord.text;
    }

    // Only namespaces enclose the current point (ours or not).
    bool atNamespaceScope() const
    {
        return std::all_of(m_blocks.begin(), m_blocks.end(),
                           [](Block b) { return b == Block::Ours || b == Block::ForeignNamespace; });
    }

    // The "{" about to be read opens a function's body: the declaration
    // before it has a parameter list and ends as a function's head does.
    bool opensFunctionBody() const
    {
        if (!m_top.contains(QStringLiteral("(")) || m_top.value(0) == QLatin1String("namespace"))
            return false;
        // "}" ends a constructor's initialiser list (m_x{y} {).
        static const QStringList enders{QStringLiteral(")"),        QStringLiteral("}"),        QStringLiteral("const"),
                                        QStringLiteral("noexcept"), QStringLiteral("override"), QStringLiteral("final"),
                                        QStringLiteral("mutable")};
        if (enders.contains(m_top.last()))
            return true;
        // auto f() -> T {
        const qsizetype close = m_top.lastIndexOf(QStringLiteral(")"));
        for (qsizetype i = close + 1; close >= 0 && i + 1 < m_top.size(); ++i)
            if (m_top.at(i) == QLatin1String("-") && m_top.at(i + 1) == QLatin1String(">"))
                return true;
        return false;
    }

    // The qualified name before the declaration's parameter list (a macro's
    // parentheses before it apart).
    QString functionName() const
    {
        static const QRegularExpression macro(QStringLiteral("^[A-Z][A-Z0-9_]+$"));
        int depth = 0;
        for (qsizetype i = 0; i < m_top.size(); ++i) {
            const QString &token = m_top.at(i);
            if (token == QLatin1String("(")) {
                if (depth++ > 0 || i == 0 || !isName(m_top.at(i - 1)) || macro.match(m_top.at(i - 1)).hasMatch())
                    continue;
                QString name = m_top.at(i - 1);
                for (qsizetype j = i - 2; j >= 1 && m_top.at(j) == QLatin1String("::") && isName(m_top.at(j - 1));
                     j -= 2)
                    name = m_top.at(j - 1) + QStringLiteral("::") + name;
                return name;
            } else if (token == QLatin1String(")")) {
                --depth;
            }
        }
        return {};
    }

    void outside() { m_out.outsideNamespace.append({m_statementLine, m_statement.mid(0, 4).join(QLatin1Char(' '))}); }

    const QString &m_root;
    const QString &m_text;
    SourceFile &m_out;
    qsizetype m_pos = 0;
    int m_line = 1;
    bool m_joinable = false; // the last token was a literal: the next one joins it
    int m_directiveLine = 0; // the line of a directive other than an include
    enum class Block
    {
        Ours,
        ForeignNamespace,
        Initialiser, // the braces of a value in a declaration: m{x}, = {…}
        Other
    };
    // An open "(": the call it belongs to (its index among the call sites,
    // -1 for none), and what its first argument holds so far.
    struct Frame
    {
        qsizetype callSite = -1;
        QString callee;
        QStringList tokens;
        bool done = false;
    };
    QList<Frame> m_frames;
    QString m_lastClosed; // the call whose ")" was read last, in this statement
    QStringList m_top;    // the tokens of the declaration at namespace scope under way
    QString m_function;   // the function whose body is being read
    qsizetype m_functionDepth = 0;
    // The literal whose statement a "+" may carry on, and what was read last
    // of it: a piece (a literal, a ")"), a "+" awaiting an operand, a name,
    // a name's "::".
    enum class Chain
    {
        Piece,
        Operand,
        Name,
        Qualified
    };
    qsizetype m_chain = -1;
    Chain m_chainState = Chain::Piece;
    qsizetype m_chainMarker = 0; // the length of the last {name} added
    QStringList m_holders;       // for each open brace, the name a literal in it is given
    QList<std::pair<QString, qsizetype>> m_constants;
    QList<Block> m_blocks;   // the braces open around the current point
    QStringList m_statement; // the words of the current statement, at a foreign namespace scope
    int m_statementLine = 0;
    SourceWord m_lastWord; // the name just read, while nothing else followed it
    QStringList m_recent;  // the last words and punctuation of the code
    QStringList m_parens;  // for each open "(", the name it calls (empty for none)
};

} // namespace

SourceFile scanSourceText(const QString &srcRoot, const QString &path, const QString &text)
{
    SourceFile file;
    file.path = path;
    Lexer(srcRoot, text, file).run();
    // The connection known by its type, whatever its name: SqliteDatabase &x,
    // SqliteDatabase *x, SqliteDatabase x(…), std::shared_ptr<SqliteDatabase>
    // x, auto x = …database(), and a generic lambda's parameter (auto &x),
    // which takes whatever it is given.
    static const QList<QRegularExpression> handles{
        QRegularExpression(QStringLiteral(R"(\bSqliteDatabase\s*(?:&&|&|\*)\s*(?:const\s+)?(\w+))")),
        QRegularExpression(QStringLiteral(R"(\bSqliteDatabase\s+(\w+)\s*[({])")),
        QRegularExpression(QStringLiteral(R"(shared_ptr\s*<\s*SqliteDatabase\s*>\s*&?\s*(\w+))")),
        QRegularExpression(QStringLiteral(R"(\bauto\s*(?:&|\*)?\s*(\w+)\s*=\s*\*?\s*[\w:.>()-]*database\(\))"))};
    for (const QRegularExpression &handle : handles)
        for (auto it = handle.globalMatch(text); it.hasNext();)
            file.databaseHandles.insert(it.next().captured(1));
    static const QRegularExpression lambda(QStringLiteral(R"(\]\s*\(([^()]*)\))"));
    static const QRegularExpression generic(QStringLiteral(R"(\bauto\s*(?:&&|&|\*)?\s*(\w+))"));
    for (auto it = lambda.globalMatch(text); it.hasNext();) {
        const QString parameters = it.next().captured(1);
        for (auto name = generic.globalMatch(parameters); name.hasNext();)
            file.databaseHandles.insert(name.next().captured(1));
    }
    static const QRegularExpression coreBuild(QStringLiteral(R"(^\s*#\s*define\s+ORMELUNE_CORE_BUILD\b)"),
                                              QRegularExpression::MultilineOption);
    for (auto it = coreBuild.globalMatch(text); it.hasNext();)
        file.coreBuildDefinitions.append(int(text.left(it.next().capturedStart()).count(QLatin1Char('\n'))) + 1);
    return file;
}

QList<SourceFile> scanSources(const QString &srcRoot)
{
    QList<SourceFile> files;
    const QDir root(srcRoot);
    QDirIterator it(srcRoot, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString absolute = it.next();
        QFile source(absolute);
        if (!source.open(QIODevice::ReadOnly))
            continue;
        QString path = root.relativeFilePath(absolute);
        if (path.startsWith(QLatin1String(kCorePrivate)))
            path = path.mid(qsizetype(sizeof kCorePrivate) - 1);
        files.append(scanSourceText(srcRoot, path, QString::fromUtf8(source.readAll())));
    }
    std::sort(files.begin(), files.end(), [](const SourceFile &a, const SourceFile &b) { return a.path < b.path; });
    return files;
}

} // namespace ormelune
