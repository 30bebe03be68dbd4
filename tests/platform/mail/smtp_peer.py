"""A loopback SMTP server for the mail tests, on Debian's aiosmtpd.

Prints each message it receives and writes it, parsed, to OUT/<n>.json: envelope, decoded
subject, body bytes and charset, attachments byte for byte (base64). Accepts the one log-in
given by --user/--password and refuses every other; refuses the recipient --reject.
"""
import argparse
import asyncio
import base64
import email
import email.policy
import json
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def summary(envelope):
    msg = email.message_from_bytes(envelope.content, policy=email.policy.default)
    out = {
        "mail_from": envelope.mail_from,
        "rcpt_tos": list(envelope.rcpt_tos),
        "subject": str(msg["subject"]),
        "from": str(msg["from"]),
        "to": str(msg["to"]),
        "body_b64": "",
        "body_charset": "",
        "attachments": [],
    }
    raw_headers = envelope.content.split(b"\r\n\r\n", 1)[0].decode("ascii", "replace")
    out["raw_headers"] = raw_headers
    for part in msg.walk():
        if part.is_multipart():
            continue
        if part.get_content_disposition() == "attachment":
            out["attachments"].append({
                "filename": part.get_filename() or "",
                "b64": base64.b64encode(part.get_payload(decode=True) or b"").decode("ascii"),
            })
        elif part.get_content_type() == "text/plain" and not out["body_charset"]:
            out["body_charset"] = part.get_content_charset() or ""
            out["body_b64"] = base64.b64encode(part.get_payload(decode=True) or b"").decode("ascii")
    return out


class Handler:
    def __init__(self, out_dir, reject):
        self.out_dir = out_dir
        self.reject = reject
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if self.reject and address == self.reject:
            return "550 5.7.1 Sending limit exceeded"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        print("---------- MESSAGE FOLLOWS ----------")
        print(envelope.content.decode("utf-8", "replace"))
        print("------------ END MESSAGE ------------", flush=True)
        path = os.path.join(self.out_dir, "%d.json" % self.count)
        with open(path + ".tmp", "w", encoding="utf-8") as f:
            json.dump(summary(envelope), f, ensure_ascii=False)
        os.replace(path + ".tmp", path)
        return "250 Message accepted for delivery"


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--tls", choices=["none", "starttls", "smtps"], default="starttls")
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--user", default="")
    p.add_argument("--password", default="")
    p.add_argument("--reject", default="")
    a = p.parse_args()

    context = None
    if a.tls != "none":
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(a.cert, a.key)

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login == a.user.encode() and auth_data.password == a.password.encode())
        return AuthResult(success=ok, handled=False)

    handler = Handler(a.out, a.reject)

    def factory():
        return SMTP(handler,
                    tls_context=context if a.tls == "starttls" else None,
                    require_starttls=a.tls == "starttls",
                    authenticator=authenticator,
                    auth_require_tls=a.tls != "none")

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    server = loop.run_until_complete(loop.create_server(
        factory, host="127.0.0.1", port=a.port, ssl=context if a.tls == "smtps" else None))
    print("listening on 127.0.0.1:%d" % a.port, flush=True)
    try:
        loop.run_forever()
    finally:
        server.close()


if __name__ == "__main__":
    sys.exit(main())
