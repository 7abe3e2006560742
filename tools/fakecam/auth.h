// The camera's login: Basic, or Digest (MD5, qop=auth) when asked for.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <string_view>

namespace camsd::fakecam {

class Auth
{
public:
    Auth(std::string user, std::string password, bool digest);

    // authorization is the request's Authorization header (empty when absent), uri its target.
    bool accepts(std::string_view method, std::string_view uri, std::string_view authorization) const;
    // The WWW-Authenticate value of a 401; a Digest challenge carries a fresh nonce.
    std::string challenge();

    static constexpr std::string_view Realm = "camera";

private:
    bool acceptsBasic(std::string_view credentials) const;
    bool acceptsDigest(std::string_view method, std::string_view uri, std::string_view params) const;

    bool m_digest = false;
    std::string m_user;
    std::string m_password;
    std::string m_opaque;
    mutable std::mutex m_mutex;
    std::deque<std::string> m_nonces; // the latest ones handed out
};

} // namespace camsd::fakecam
