// Mistakes the declarations must catch; each line marked "error TSxxxx" has to fail with that
// code, and no other line may fail.
const client = fmxClient();
const dav = "https://dav.example.org";

fmx.ajax("GET", "/app/Document/list", "");  // error TS2554
fmx.ajax("get", "/app/Document/list", "", "");  // error TS2345
fmx.ajaxSucces.connect((text: string) => text);  // error TS2551
fmx.ajaxProgress.connect((received: string) => received);  // error TS2345
const ok: string = fmx.isVisible();  // error TS2322
fmx.ajaxSuccessDeferrer();  // error TS2684
fmx.remoteRequestError(5);  // error TS2684
fmx.storageLocation("DocumentLocation");  // error TS2345
fmx.ajaxOption("headers", "X-A: 1");  // error TS2345
client.list({ host: "localhost", key: "k" }).then((entries) => entries[0].modified.getTime());  // error TS2531
client.download({ host: "localhost" });  // error TS2345
client.download({ host: dav, key: "k" });  // error TS2345
client.upload({ host: dav, key: "k", path: "notes" });  // error TS2345
client.remove({ host: dav, key: "k" });  // error TS2345
client.host("get", "/app/Document/list");  // error TS2345
client.transfer("FETCH", "http://127.0.0.1/");  // error TS2345
client.on("message", (count: number) => count);  // error TS2345
client.off("message", (count: number) => count);  // error TS2345
client.off("mesage", () => undefined);  // error TS2345
client.send("ready").then((reply) => reply.documents.toFixed());  // error TS2339
client.setTimeouts({ connect: 5, stall: 5 });  // error TS2345
async function text(): Promise<Uint8Array> {
    return await client.transfer("GET", "http://127.0.0.1/", null);  // error TS2322
}
async function json(options: FmxTransferOptions): Promise<string> {
    return await client.transfer("GET", "http://127.0.0.1/", null, options);  // error TS2322
}
new FmxError("broken", "no such kind");  // error TS2345
client.transfer("GET", "http://127.0.0.1/").cancel(true);  // error TS2554
