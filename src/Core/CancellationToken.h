#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

// A read-only view of a stop source. The default token is never cancelled.
class CancellationToken
{
public:
    CancellationToken() = default;
    explicit CancellationToken(std::stop_token token) : m_token(std::move(token)) {}

    bool isCancelled() const { return m_token.stop_requested(); }
    bool canBeCancelled() const { return m_token.stop_possible(); }
    // Throws CancellationError when cancelled.
    void throwIfCancelled() const;
    const std::stop_token& stopToken() const { return m_token; }

    static CancellationToken none() { return {}; }

private:
    std::stop_token m_token;
};

// Owns the right to cancel. A source made with `linkedTo` is also cancelled when its parent token is,
// which is how fan-out helpers hand their children a token of their own.
class CancellationSource
{
public:
    CancellationSource() = default;
    CancellationSource(const CancellationSource&) = delete;
    CancellationSource& operator=(const CancellationSource&) = delete;

    static std::unique_ptr<CancellationSource> linkedTo(const CancellationToken& parent);

    CancellationToken token() const { return CancellationToken(m_source.get_token()); }
    void cancel() { m_source.request_stop(); }
    bool isCancelled() const { return m_source.stop_requested(); }

private:
    std::stop_source m_source;
    std::optional<std::stop_callback<std::function<void()>>> m_link;
};

// Runs a callback once when the token is cancelled (at once if it already is), for as long as the guard lives.
class CancellationCallback
{
public:
    CancellationCallback(const CancellationToken& token, std::function<void()> callback)
        : m_callback(token.stopToken(), std::move(callback))
    {
    }

private:
    std::stop_callback<std::function<void()>> m_callback;
};
