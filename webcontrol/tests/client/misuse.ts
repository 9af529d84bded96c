// Mistakes the declarations must catch; each line marked "error TSxxxx" has to fail with that
// code, and no other line may fail.
const client = fmxClient();

fmx.ajax("GET", "/app/Document/list", "");  // error TS2554
fmx.ajaxSucces.connect((text: string) => text);  // error TS2551
fmx.ajaxProgress.connect((received: string) => received);  // error TS2345
const ok: string = fmx.isVisible();  // error TS2322
client.list({ host: "localhost", key: "k" }).then((entries) => entries[0].modified.getTime());  // error TS2531
client.download({ host: "localhost" });  // error TS2345
client.on("message", (count: number) => count);  // error TS2769
async function text(): Promise<Uint8Array> {
    return await client.transfer("GET", "http://127.0.0.1/", null);  // error TS2322
}
new FmxError("broken", "no such kind");  // error TS2345
client.transfer("GET", "http://127.0.0.1/").cancel(true);  // error TS2554
