#!/usr/bin/env python3
"""Writes corpus.jsonl: ZUVov updates and answers as the library sends them (compact,
"@type" first, members in schema order), for the scanner benchmark.

usage: make_corpus.py > corpus.jsonl
"""
import json
import random

rnd = random.Random(1861)
WORDS = ("hello there, see you at 7? the build is green again \"quoted\" path\\to\\file "
         "new line\nand tab\there ünïcödé тест 日本語 😀👍🔥 https://example.org/a?b=c").split(" ")


def text(n):
    return " ".join(rnd.choice(WORDS) for _ in range(n))


def dumps(o):
    return json.dumps(o, ensure_ascii=False, separators=(",", ":"))


def file_obj(fid, size, done=False, path=""):
    return {"@type": "file", "id": fid, "size": size, "expected_size": size,
            "local": {"@type": "localFile", "path": path, "can_be_downloaded": True, "can_be_deleted": done,
                      "is_downloading_active": False, "is_downloading_completed": done, "download_offset": 0,
                      "downloaded_prefix_size": size if done else 0, "downloaded_size": size if done else 0},
            "remote": {"@type": "remoteFile", "id": "AgACAgIAAxkBAAI%06d" % fid, "unique_id": "AQAD%06d" % fid,
                       "is_uploading_active": False, "is_uploading_completed": True, "uploaded_size": size}}


def formatted(t, bold=False):
    ents = [{"@type": "textEntity", "offset": 0, "length": 5, "type": {"@type": "textEntityTypeBold"}}] if bold else []
    return {"@type": "formattedText", "text": t, "entities": ents}


def thumbnail(fid):
    return {"@type": "thumbnail", "format": {"@type": "thumbnailFormatJpeg"}, "width": 90, "height": 90,
            "file": file_obj(fid, 2100)}


def content(kind, fid):
    if kind == "text":
        return {"@type": "messageText", "text": formatted(text(rnd.randint(3, 40)), rnd.random() < .3)}
    if kind == "photo":
        sizes = [{"@type": "photoSize", "type": t, "photo": file_obj(fid + i, s), "width": w, "height": h,
                  "progressive_sizes": []}
                 for i, (t, s, w, h) in enumerate((("s", 1500, 90, 67), ("m", 14000, 320, 240), ("x", 88000, 1280, 960)))]
        return {"@type": "messagePhoto", "photo": {"@type": "photo", "has_stickers": False, "sizes": sizes},
                "caption": formatted(text(4)), "show_caption_above_media": False, "has_spoiler": False,
                "is_secret": False}
    if kind == "voice":
        return {"@type": "messageVoiceNote",
                "voice_note": {"@type": "voiceNote", "duration": rnd.randint(1, 90), "waveform": "AAECAwQFBgcICQ==",
                               "mime_type": "audio/ogg", "voice": file_obj(fid, rnd.randint(4000, 90000))},
                "caption": formatted(""), "is_listened": False}
    if kind == "video":
        return {"@type": "messageVideo",
                "video": {"@type": "video", "duration": 31, "width": 1280, "height": 720, "file_name": "clip.mp4",
                          "mime_type": "video/mp4", "has_stickers": False, "supports_streaming": True,
                          "thumbnail": thumbnail(fid + 1), "video": file_obj(fid, 4200000)},
                "alternative_videos": [], "storyboards": [], "start_timestamp": 0, "caption": formatted(text(6)),
                "show_caption_above_media": False, "has_spoiler": False, "is_secret": False}
    if kind == "document":
        return {"@type": "messageDocument",
                "document": {"@type": "document", "file_name": "report %d.pdf" % fid, "mime_type": "application/pdf",
                             "thumbnail": thumbnail(fid + 1), "document": file_obj(fid, 250000)},
                "caption": formatted("")}
    if kind == "video_note":
        return {"@type": "messageVideoNote",
                "video_note": {"@type": "videoNote", "duration": 12, "waveform": "", "length": 384,
                               "thumbnail": thumbnail(fid + 1), "video": file_obj(fid, 900000)},
                "is_viewed": False, "is_secret": False}
    if kind == "add_members":
        return {"@type": "messageChatAddMembers", "member_user_ids": [rnd.randint(1000, 9999) for _ in range(3)]}
    if kind == "title":
        return {"@type": "messageChatChangeTitle", "title": text(3)}
    return {"@type": "messagePinMessage", "message_id": rnd.randint(1, 5000) << 20}


KINDS = ["text"] * 6 + ["photo", "voice", "video", "document", "video_note", "add_members", "title", "pin"]
next_file = [100]


def message(chat_id, mid, kind=None):
    kind = kind or rnd.choice(KINDS)
    fid = next_file[0]
    next_file[0] += 3
    channel_sender = chat_id < -1000000000000 and rnd.random() < .2
    sender = ({"@type": "messageSenderChat", "chat_id": chat_id} if channel_sender
              else {"@type": "messageSenderUser", "user_id": rnd.randint(1000, 9999)})
    m = {"@type": "message", "id": mid, "sender_id": sender, "chat_id": chat_id}
    if rnd.random() < .05:
        m["sending_state"] = {"@type": "messageSendingStatePending", "sending_id": 1}
    m.update({"is_outgoing": rnd.random() < .3, "is_pinned": False, "is_from_offline": False, "can_be_saved": True,
              "has_timestamped_media": True, "is_channel_post": False, "is_paid_star_suggested_post": False,
              "is_paid_ton_suggested_post": False, "contains_unread_mention": False,
              "date": 1700000000 + mid % 100000, "edit_date": 0})
    if rnd.random() < .1:
        m["forward_info"] = {"@type": "messageForwardInfo",
                             "origin": {"@type": "messageOriginUser", "sender_user_id": 4242},
                             "date": 1600000000, "public_service_announcement_type": ""}
    if rnd.random() < .3:
        reactions = [{"@type": "messageReaction", "type": {"@type": "reactionTypeEmoji", "emoji": e},
                      "total_count": rnd.randint(1, 9), "is_chosen": rnd.random() < .3, "recent_sender_ids": []}
                     for e in rnd.sample(["👍", "❤", "🔥", "😂"], rnd.randint(1, 3))]
        m["interaction_info"] = {"@type": "messageInteractionInfo", "view_count": 0, "forward_count": 0,
                                 "reactions": {"@type": "messageReactions", "reactions": reactions, "are_tags": False,
                                               "paid_reactors": [], "can_get_added_reactions": True}}
    m["unread_reactions"] = []
    if rnd.random() < .15:
        m["reply_to"] = {"@type": "messageReplyToMessage", "chat_id": chat_id, "message_id": mid - (3 << 20),
                         "checklist_task_id": 0, "origin_send_date": 0}
    m.update({"self_destruct_in": 0.0, "auto_delete_in": 0.0, "via_bot_user_id": 0, "sender_business_bot_user_id": 0,
              "sender_boost_count": 0, "sender_tag": "", "paid_message_star_count": 0, "author_signature": "",
              "media_album_id": "0", "effect_id": "0", "summary_language_code": "",
              "content": content(kind, fid)})
    return m


def user(uid):
    first, last = rnd.choice(["Ann", "Bo", "Ċarl", "Дина", "Eve"]), rnd.choice(["", "Smith", "O\"Neil", "李"])
    status = rnd.choice([{"@type": "userStatusOnline", "expires": 1700003600},
                         {"@type": "userStatusOffline", "was_online": 1699990000},
                         {"@type": "userStatusRecently", "by_my_privacy_settings": False}])
    u = {"@type": "user", "id": uid, "first_name": first, "last_name": last,
         "usernames": {"@type": "usernames", "active_usernames": ["user%d" % uid], "disabled_usernames": [],
                       "editable_username": "user%d" % uid, "collectible_usernames": []},
         "phone_number": "", "status": status}
    if rnd.random() < .7:
        u["profile_photo"] = {"@type": "profilePhoto", "id": str(uid * 1000), "small": file_obj(uid * 10, 5000),
                              "big": file_obj(uid * 10 + 1, 40000), "has_animation": False, "is_personal": False}
    u.update({"accent_color_id": 3, "background_custom_emoji_id": "0", "profile_accent_color_id": -1,
              "profile_background_custom_emoji_id": "0", "is_contact": True, "is_mutual_contact": False,
              "is_close_friend": False, "is_premium": False, "is_support": False, "restricts_new_chats": False,
              "paid_message_star_count": 0, "have_access": True, "type": {"@type": "userTypeRegular"},
              "language_code": "en", "added_to_attachment_menu": False})
    return u


def chat(cid, extra=None):
    if cid > 0:
        ctype = {"@type": "chatTypePrivate", "user_id": cid}
    else:
        ctype = {"@type": "chatTypeSupergroup", "supergroup_id": -cid - 1000000000000, "is_channel": rnd.random() < .5}
    c = {"@type": "chat", "id": cid, "type": ctype, "title": text(2),
         "photo": {"@type": "chatPhotoInfo", "small": file_obj(abs(cid) % 100000, 3000),
                   "big": file_obj(abs(cid) % 100000 + 1, 30000), "has_animation": False, "is_personal": False},
         "accent_color_id": 1, "background_custom_emoji_id": "0", "profile_accent_color_id": -1,
         "profile_background_custom_emoji_id": "0",
         "last_message": message(cid, rnd.randint(1, 9000) << 20),
         "positions": [{"@type": "chatPosition", "list": {"@type": "chatListMain"},
                        "order": str(rnd.randint(1, 1 << 62)), "is_pinned": False}],
         "chat_lists": [{"@type": "chatListMain"}], "has_protected_content": False, "is_translatable": False,
         "is_marked_as_unread": False, "view_as_topics": False, "has_scheduled_messages": False,
         "can_be_deleted_only_for_self": True, "can_be_deleted_for_all_users": False, "can_be_reported": True,
         "default_disable_notification": False, "unread_count": rnd.randint(0, 40),
         "last_read_inbox_message_id": 1 << 20, "last_read_outbox_message_id": 1 << 20, "unread_mention_count": 0,
         "unread_reaction_count": 0,
         "notification_settings": {"@type": "chatNotificationSettings", "use_default_mute_for": True, "mute_for": 0,
                                   "use_default_sound": True, "sound_id": "0", "use_default_show_preview": True,
                                   "show_preview": True, "use_default_mute_stories": True, "mute_stories": False,
                                   "use_default_story_sound": True, "story_sound_id": "0",
                                   "use_default_show_story_poster": True, "show_story_poster": True,
                                   "use_default_disable_pinned_message_notifications": True,
                                   "disable_pinned_message_notifications": False,
                                   "use_default_disable_mention_notifications": True,
                                   "disable_mention_notifications": False},
         "message_auto_delete_time": 0, "reply_markup_message_id": 0, "client_data": ""}
    if extra:
        c["@extra"] = extra
    return c


CHATS = [rnd.randint(1000, 9999) for _ in range(6)] + [-1001000000000 - rnd.randint(1, 99999) for _ in range(6)]
out = []
for i in range(28):
    cid = rnd.choice(CHATS)
    out.append({"@type": "updateNewMessage", "message": message(cid, (5000 + i) << 20, KINDS[i % len(KINDS)])})
for uid in range(1000, 1006):
    out.append({"@type": "updateUser", "user": user(uid)})
    out.append(dict(user(uid), **{"@extra": "getUser:%d" % uid}))
for cid in CHATS:
    out.append(chat(cid, "getChat:%d" % cid))
    out.append({"@type": "updateChatLastMessage", "chat_id": cid, "last_message": message(cid, 6000 << 20),
                "positions": []})
    out.append({"@type": "updateChatReadInbox", "chat_id": cid, "last_read_inbox_message_id": 6000 << 20,
                "unread_count": 0})
out.append({"@type": "chats", "total_count": len(CHATS), "chat_ids": CHATS, "@extra": "chats:1"})
for page in range(2):
    cid = CHATS[page]
    msgs = [message(cid, (4000 - page * 30 - k) << 20) for k in range(12)]
    out.append({"@type": "messages", "total_count": 12, "messages": msgs,
                "@extra": "history:%d:1:clear:0:12" % cid})
for fid in range(100, 104):
    out.append({"@type": "updateFile", "file": file_obj(fid, 88000, True, "/data/cache/zuvov-files/photos/%d.jpg" % fid)})
out.append({"@type": "updateDeleteMessages", "chat_id": CHATS[0], "message_ids": [1 << 20, 2 << 20, 3 << 20],
            "is_permanent": True, "from_cache": False})
out.append({"@type": "updateMessageSendSucceeded", "message": message(CHATS[1], 7000 << 20, "text"),
            "old_message_id": 1})
rnd.shuffle(out)
for o in out:
    print(dumps(o))
