#include "update/Signature.h"

#include <openssl/evp.h>

namespace {
constexpr qsizetype KeySize = 32;
constexpr qsizetype SignatureSize = 64;

QByteArray StrictBase64(const QByteArray& text)
{
    const auto result = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    return result ? *result : QByteArray();
}

bool IsHex(const QByteArray& text)
{
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}
} // namespace

QByteArray ParsePublicKey(const std::string& text)
{
    const QByteArray trimmed = QByteArray::fromStdString(text).trimmed();
    QByteArray key = trimmed.size() == KeySize * 2 && IsHex(trimmed) ? QByteArray::fromHex(trimmed) : StrictBase64(trimmed);
    return key.size() == KeySize ? key : QByteArray();
}

QByteArray ParseSignature(const QByteArray& file)
{
    if (file.size() == SignatureSize)
        return file;
    const QByteArray signature = StrictBase64(file);
    return signature.size() == SignatureSize ? signature : QByteArray();
}

bool VerifySignature(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey)
{
    if (publicKey.size() != KeySize || signature.size() != SignatureSize)
        return false;
    EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                reinterpret_cast<const unsigned char*>(publicKey.constData()),
                                                static_cast<size_t>(publicKey.size()));
    if (!key)
        return false;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // Ed25519 signs the message itself: no separate digest.
    const bool valid = context && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key) == 1 &&
                       EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.constData()),
                                        static_cast<size_t>(signature.size()),
                                        reinterpret_cast<const unsigned char*>(data.constData()),
                                        static_cast<size_t>(data.size())) == 1;
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);
    return valid;
}
