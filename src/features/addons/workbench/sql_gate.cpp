#include "features/addons/workbench/sql_gate.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <pg_query.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"

namespace qm::addons {

namespace {

constexpr std::string_view kSizeText = "SQL must contain one bounded read-only statement.";
constexpr std::string_view kRowLimitText = "Database row limits must be between 1 and 500.";
constexpr std::string_view kParseText = "The SQL statement could not be parsed safely.";
constexpr std::string_view kKindText = "Only one read-only SELECT or WITH query is allowed.";

[[noreturn]] void refuse(std::string_view text) { throw AppError::invalid(std::string(text)); }

enum class TokenKind { word, quoted, literal, punct };

struct Token {
    TokenKind kind;
    std::string_view text;
};

bool word_start(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; }
bool word_char(unsigned char c) { return word_start(c) || (c >= '0' && c <= '9') || c == '$'; }

std::string upper(std::string_view word) {
    std::string out(word);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The tokens of the text in the driver's dialect: enough of each dialect's lexical rules to
// find where strings, quoted names and comments end, so that no keyword or parenthesis is read
// inside one. Any text a dialect cannot end (an open quote or comment) refuses the statement.
class Tokenizer {
public:
    Tokenizer(DatabaseDriver driver, std::string_view text) : driver_(driver), text_(text) {}

    std::vector<Token> run() {
        std::vector<Token> tokens;
        while (skip_space_and_comments()) {
            const std::size_t start = at_;
            const unsigned char c = text_[at_];
            TokenKind kind = TokenKind::punct;
            if (c == '\'') {
                quoted('\'', backslash_escapes_in_strings());
                kind = TokenKind::literal;
            } else if (driver_ == DatabaseDriver::postgresql && (c == 'E' || c == 'e') && peek(1) == '\'') {
                ++at_;
                quoted('\'', true);
                kind = TokenKind::literal;
            } else if (c == '"') {
                // A string in MySQL's default mode, a quoted name elsewhere.
                quoted('"', driver_ == DatabaseDriver::mysql);
                kind = driver_ == DatabaseDriver::mysql ? TokenKind::literal : TokenKind::quoted;
            } else if (c == '`' && driver_ != DatabaseDriver::postgresql) {
                quoted('`', false);
                kind = TokenKind::quoted;
            } else if (c == '[' && driver_ == DatabaseDriver::sqlite) {
                const std::size_t end = text_.find(']', at_ + 1);
                if (end == std::string_view::npos) refuse(kParseText);
                at_ = end + 1;
                kind = TokenKind::quoted;
            } else if (c == '$' && driver_ == DatabaseDriver::postgresql && dollar_quote()) {
                kind = TokenKind::literal;
            } else if (word_start(c)) {
                while (at_ < text_.size() && word_char(static_cast<unsigned char>(text_[at_]))) ++at_;
                kind = TokenKind::word;
            } else if (c >= '0' && c <= '9') {
                while (at_ < text_.size() && (word_char(static_cast<unsigned char>(text_[at_])) || text_[at_] == '.')) ++at_;
                kind = TokenKind::literal;
            } else {
                ++at_;
            }
            tokens.push_back({kind, text_.substr(start, at_ - start)});
        }
        return tokens;
    }

private:
    char peek(std::size_t ahead) const { return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0'; }

    bool backslash_escapes_in_strings() const { return driver_ == DatabaseDriver::mysql; }

    // Past the closing quote; a doubled quote stands for itself.
    void quoted(char quote, bool backslash) {
        ++at_;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (backslash && c == '\\') {
                at_ += 2;
                continue;
            }
            ++at_;
            if (c == quote) {
                if (peek(0) == quote) {
                    ++at_;
                    continue;
                }
                return;
            }
        }
        refuse(kParseText);
    }

    // $$ … $$ or $tag$ … $tag$; false when the "$" starts no such quote (a parameter "$1").
    bool dollar_quote() {
        std::size_t end = at_ + 1;
        while (end < text_.size() && text_[end] != '$' && word_char(static_cast<unsigned char>(text_[end])) &&
               !(text_[end] >= '0' && text_[end] <= '9' && end == at_ + 1))
            ++end;
        if (end >= text_.size() || text_[end] != '$') return false;
        const std::string_view tag = text_.substr(at_, end - at_ + 1);
        const std::size_t close = text_.find(tag, end + 1);
        if (close == std::string_view::npos) refuse(kParseText);
        at_ = close + tag.size();
        return true;
    }

    // Moves past white space and comments; false at the end of the text.
    bool skip_space_and_comments() {
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++at_;
            } else if (c == '-' && peek(1) == '-' &&
                       (driver_ != DatabaseDriver::mysql || peek(2) == '\0' || peek(2) == ' ' || peek(2) == '\t' ||
                        peek(2) == '\n' || peek(2) == '\r')) {
                skip_line();
            } else if (c == '#' && driver_ == DatabaseDriver::mysql) {
                skip_line();
            } else if (c == '/' && peek(1) == '*') {
                block_comment();
            } else {
                return true;
            }
        }
        return false;
    }

    void skip_line() {
        const std::size_t end = text_.find('\n', at_);
        at_ = end == std::string_view::npos ? text_.size() : end + 1;
    }

    void block_comment() {
        // MySQL and MariaDB run the text of these comments.
        if (driver_ == DatabaseDriver::mysql && (peek(2) == '!' || (peek(2) == 'M' && peek(3) == '!'))) refuse(kParseText);
        // PostgreSQL's block comments nest.
        std::size_t depth = 0;
        while (at_ < text_.size()) {
            if (text_[at_] == '/' && peek(1) == '*' && (depth == 0 || driver_ == DatabaseDriver::postgresql)) {
                ++depth;
                at_ += 2;
            } else if (text_[at_] == '*' && peek(1) == '/') {
                at_ += 2;
                if (--depth == 0) return;
            } else {
                ++at_;
            }
        }
        refuse(kParseText);
    }

    DatabaseDriver driver_;
    std::string_view text_;
    std::size_t at_ = 0;
};

// The statements between top-level semicolons, empty ones dropped. Refuses parentheses that do
// not pair and nesting deeper than the limit.
std::vector<std::vector<Token>> split_statements(const std::vector<Token>& tokens) {
    std::vector<std::vector<Token>> statements(1);
    std::size_t depth = 0;
    for (const Token& t : tokens) {
        if (t.kind == TokenKind::punct && t.text == "(") {
            if (++depth > kSqlNestingLimit) refuse(kParseText);
        } else if (t.kind == TokenKind::punct && t.text == ")") {
            if (depth == 0) refuse(kParseText);
            --depth;
        } else if (t.kind == TokenKind::punct && t.text == ";" && depth == 0) {
            if (!statements.back().empty()) statements.emplace_back();
            continue;
        }
        statements.back().push_back(t);
    }
    if (depth != 0) refuse(kParseText);
    if (statements.back().empty()) statements.pop_back();
    return statements;
}

// Words that begin a statement of some other kind in one of the dialects: such a statement is
// read and refused for its kind; any other first word is not SQL the gate can read.
constexpr std::array kOtherStatements = {
    "ABORT",    "ALTER",   "ANALYZE",  "ATTACH",    "BEGIN",    "CALL",       "CHECKPOINT", "CLOSE",    "CLUSTER",
    "COMMENT",  "COMMIT",  "COPY",     "CREATE",    "DEALLOCATE", "DECLARE",  "DELETE",     "DESC",     "DESCRIBE",
    "DETACH",   "DISCARD", "DO",       "DROP",      "END",      "EXECUTE",    "EXPLAIN",    "FETCH",    "FLUSH",
    "GRANT",    "HANDLER", "IMPORT",   "INSERT",    "INSTALL",  "KILL",       "LISTEN",     "LOAD",     "LOCK",
    "MERGE",    "MOVE",    "NOTIFY",   "OPTIMIZE",  "PRAGMA",   "PREPARE",    "REASSIGN",   "REFRESH",  "REINDEX",
    "RELEASE",  "RENAME",  "REPAIR",   "REPLACE",   "RESET",    "REVOKE",     "ROLLBACK",   "SAVEPOINT", "SECURITY",
    "SET",      "SHOW",    "SIGNAL",   "START",     "TRUNCATE", "UNINSTALL",  "UNLISTEN",   "UNLOCK",   "UPDATE",
    "USE",      "VACUUM",  "XA",
};

bool is_word(const Token& t, std::string_view word) { return t.kind == TokenKind::word && upper(t.text) == word; }

// MySQL and SQLite: the statement's kind from its first word, and no data-changing statement
// or INTO inside the query.
void check_query_tokens(const std::vector<Token>& statement) {
    auto first = std::ranges::find_if(statement, [](const Token& t) { return !(t.kind == TokenKind::punct && t.text == "("); });
    if (first == statement.end() || first->kind != TokenKind::word) refuse(kParseText);
    const std::string head = upper(first->text);
    if (head != "SELECT" && head != "WITH" && head != "VALUES") {
        if (std::ranges::find(kOtherStatements, head) != kOtherStatements.end()) refuse(kKindText);
        refuse(kParseText);
    }
    for (std::size_t i = 0; i < statement.size(); ++i) {
        const Token& t = statement[i];
        if (is_word(t, "INTO") || is_word(t, "INSERT") || is_word(t, "DELETE") || is_word(t, "MERGE")) refuse(kKindText);
        // "FOR UPDATE" locks rows, which the read-only transaction refuses on its own.
        if (is_word(t, "UPDATE") && !(i > 0 && is_word(statement[i - 1], "FOR"))) refuse(kKindText);
    }
}

// True when the parse tree holds a node that writes: a data-changing statement (in a WITH
// clause) or an INTO clause.
bool writes(const nlohmann::json& node) {
    if (node.is_array()) return std::ranges::any_of(node, writes);
    if (!node.is_object()) return false;
    for (const auto& [key, value] : node.items()) {
        if (key == "intoClause" || key == "InsertStmt" || key == "UpdateStmt" || key == "DeleteStmt" || key == "MergeStmt")
            return true;
        if (writes(value)) return true;
    }
    return false;
}

// PostgreSQL: its own grammar decides.
void check_postgresql(const std::string& sql) {
    PgQueryParseResult result = pg_query_parse(sql.c_str());
    const bool failed = result.error != nullptr;
    nlohmann::json tree;
    if (!failed) tree = nlohmann::json::parse(result.parse_tree, nullptr, /*allow_exceptions=*/false);
    pg_query_free_parse_result(result);
    if (failed || tree.is_discarded()) refuse(kParseText);
    const auto& statements = tree.value("stmts", nlohmann::json::array());
    if (statements.size() != 1) refuse(kKindText);
    const auto& statement = statements[0].value("stmt", nlohmann::json::object());
    if (!statement.contains("SelectStmt") || writes(statement)) refuse(kKindText);
}

}  // namespace

DatabaseRunRequest validate_read_only_sql(DatabaseDriver driver, DatabaseRunRequest request) {
    request.sql = std::string(utf8::trim_white_space(request.sql));
    if (request.sql.empty() || request.sql.size() > kSqlTextLimit) refuse(kSizeText);
    if (request.row_limit < 1 || request.row_limit > kDatabaseRowLimit) refuse(kRowLimitText);
    const auto statements = split_statements(Tokenizer(driver, request.sql).run());
    if (statements.size() != 1) refuse(kKindText);
    if (driver == DatabaseDriver::postgresql)
        check_postgresql(request.sql);
    else
        check_query_tokens(statements.front());
    return request;
}

}  // namespace qm::addons
